// The shapes of the cache's tables and their making.
#include "lists/u_dmDictionary.h"
#include "platform/ColumnBuilder.h"

using namespace Qt::StringLiterals;
using platform::Column;
using platform::column;
using platform::ColumnType;

namespace {

// The base that the three code list shapes share; a column added here appears in all of them.
std::vector<Column> codeList()
{
    return { column(u"ID"_s, ColumnType::Id), column(u"NAME"_s, ColumnType::Text, 200),
        column(u"STATE"_s, ColumnType::Text, 1), column(u"DEFAULT_VALUE"_s, ColumnType::Text, 1),
        column(u"ORDER_FIELD"_s, ColumnType::Float) };
}

// Takes the base by value, so the caller's own vector stays unchanged, and puts the extra columns
// after it.
std::vector<Column> plus(std::vector<Column> columns, std::initializer_list<Column> more)
{
    columns.insert(columns.end(), more);
    return columns;
}

// Sorting and lookups elsewhere name these columns in plain strings, such as
// "ID_PARENT;BUSSINESS_NAME". A column renamed here, odd spelling included, must be renamed there
// too.
std::vector<Column> columnsOf(TdmDictionary::Shape shape)
{
    using Shape = TdmDictionary::Shape;
    const Column id = column(u"ID"_s, ColumnType::Id);
    const Column state = column(u"STATE"_s, ColumnType::Text, 1);
    switch (shape) {
    case Shape::CodeList:
        return codeList();
    case Shape::CodeListExternal:
        return plus(codeList(), { column(u"EXTERNAL_SRC"_s, ColumnType::Text, 1) });
    case Shape::CodeListAudit:
        return plus(codeList(),
            { column(u"CREATE_ID_AUTH"_s, ColumnType::Id), column(u"CREATE_PERSON_NAME"_s, ColumnType::Text),
                column(u"CREATE_TIME"_s, ColumnType::DateTime), column(u"CHANGE_ID_AUTH"_s, ColumnType::Id),
                column(u"CHANGE_PERSON_NAME"_s, ColumnType::Text),
                column(u"CHANGE_TIME"_s, ColumnType::DateTime) });
    case Shape::NameOnly:
        return { id, column(u"NAME"_s, ColumnType::Text, 200) };
    // ID is a single character of text here, not the Id type the code lists use.
    case Shape::SourceType:
        return { column(u"ID"_s, ColumnType::Text, 1), column(u"NAME"_s, ColumnType::Text, 200),
            column(u"ID_YES"_s, ColumnType::Text, 1) };
    case Shape::Organization:
        return { id, column(u"ID_PARENT"_s, ColumnType::Id),
            column(u"BUSSINESS_NAME"_s, ColumnType::Text, 200), state,
            column(u"ID_TYPE"_s, ColumnType::Integer) };
    // Holds the four columns getOrgTreeImageIndex works with: it finds the row by ID, then picks
    // the image from STATE, ID_TYPE and ID_PARENT.
    case Shape::OrganizationState:
        return { id, state, column(u"ID_TYPE"_s, ColumnType::Integer),
            column(u"ID_PARENT"_s, ColumnType::Id) };
    // Includes BUSSINESS_NAME_ORG beside BUSSINESS_NAME, because loadOrganizationsOO sorts by the
    // first and then the second.
    case Shape::OrganizationOO:
        return { id, column(u"BUSSINESS_NAME"_s, ColumnType::Text, 200), state,
            column(u"ID_ORG"_s, ColumnType::Id), column(u"BUSSINESS_NAME_ORG"_s, ColumnType::Text, 200),
            column(u"NAME"_s, ColumnType::Text, 500) };
    case Shape::Donator:
        return { id, column(u"NAME"_s, ColumnType::Text, 200), state,
            column(u"DESCRIPTION"_s, ColumnType::Text, 2000) };
    case Shape::Source:
        return { id, column(u"ID_DON"_s, ColumnType::Id), column(u"NAME"_s, ColumnType::Text, 200),
            column(u"ID_GROUP"_s, ColumnType::Id), state, column(u"EXTERNAL_SRC"_s, ColumnType::Text, 1),
            column(u"DESCRIPTION"_s, ColumnType::Text, 2000) };
    // ID and ID_PARENT are text because addTreeRoot stores values such as "roote" and the word
    // "null" in them. The numeric ID_FIELD is 0 for such a root.
    case Shape::Tree:
        return { column(u"ID"_s, ColumnType::Text, 20), column(u"NAME"_s, ColumnType::Text, 200), state,
            column(u"ID_FIELD"_s, ColumnType::Id), column(u"ID_PARENT"_s, ColumnType::Text, 26),
            column(u"TREE_LEVEL"_s, ColumnType::Float) };
    }
    // A shape without a case above ends here and would give a table with no columns.
    return {};
}

} // namespace

// Creates a table together with the model that presents it, hands both to this object, and
// registers each under its own name: the table by name, the model by source.
platform::DataSet* TdmDictionary::make(
    const QString& name, const QString& source, Shape shape, ActiveRows active)
{
    auto* const table = new platform::DataSet(columnsOf(shape), this);
    table->setObjectName(name);
    if (active != ActiveRows::None)
        table->setActiveRowsFilter();
    // Three outcomes: None installs no filter, On installs it and switches it on, and any other
    // value installs it but leaves it off, ready to be switched on later.
    table->setFiltered(active == ActiveRows::On);
    auto* const model = new platform::DataSetModel(table, this);
    model->setObjectName(source);
    m_tables.insert(name, table);
    m_sources.insert(source, model);
    return table;
}
