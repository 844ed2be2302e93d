// The shapes of the cache's tables and their making.
#include "lists/u_dmDictionary.h"

using namespace Qt::StringLiterals;
using platform::Column;
using platform::ColumnType;

namespace {

Column col(const QString& name, ColumnType type, int size = 0)
{
    Column c;
    c.name = name;
    c.type = type;
    c.size = size;
    return c;
}

std::vector<Column> codeList()
{
    return { col(u"ID"_s, ColumnType::Id), col(u"NAME"_s, ColumnType::Text, 200),
        col(u"STATE"_s, ColumnType::Text, 1), col(u"DEFAULT_VALUE"_s, ColumnType::Text, 1),
        col(u"ORDER_FIELD"_s, ColumnType::Float) };
}

std::vector<Column> plus(std::vector<Column> columns, std::initializer_list<Column> more)
{
    columns.insert(columns.end(), more);
    return columns;
}

std::vector<Column> columnsOf(TdmDictionary::Shape shape)
{
    using Shape = TdmDictionary::Shape;
    const Column id = col(u"ID"_s, ColumnType::Id);
    const Column state = col(u"STATE"_s, ColumnType::Text, 1);
    switch (shape) {
    case Shape::CodeList:
        return codeList();
    case Shape::CodeListExternal:
        return plus(codeList(), { col(u"EXTERNAL_SRC"_s, ColumnType::Text, 1) });
    case Shape::CodeListAudit:
        return plus(codeList(),
            { col(u"CREATE_ID_AUTH"_s, ColumnType::Id), col(u"CREATE_PERSON_NAME"_s, ColumnType::Text),
                col(u"CREATE_TIME"_s, ColumnType::DateTime), col(u"CHANGE_ID_AUTH"_s, ColumnType::Id),
                col(u"CHANGE_PERSON_NAME"_s, ColumnType::Text),
                col(u"CHANGE_TIME"_s, ColumnType::DateTime) });
    case Shape::NameOnly:
        return { id, col(u"NAME"_s, ColumnType::Text, 200) };
    case Shape::SourceType:
        return { col(u"ID"_s, ColumnType::Text, 1), col(u"NAME"_s, ColumnType::Text, 200),
            col(u"ID_YES"_s, ColumnType::Text, 1) };
    case Shape::Organization:
        return { id, col(u"ID_PARENT"_s, ColumnType::Id), col(u"BUSSINESS_NAME"_s, ColumnType::Text, 200),
            state, col(u"ID_TYPE"_s, ColumnType::Integer) };
    case Shape::OrganizationState:
        return { id, state, col(u"ID_TYPE"_s, ColumnType::Integer), col(u"ID_PARENT"_s, ColumnType::Id) };
    case Shape::OrganizationOO:
        return { id, col(u"BUSSINESS_NAME"_s, ColumnType::Text, 200), state, col(u"ID_ORG"_s, ColumnType::Id),
            col(u"BUSSINESS_NAME_ORG"_s, ColumnType::Text, 200), col(u"NAME"_s, ColumnType::Text, 500) };
    case Shape::Donator:
        return { id, col(u"NAME"_s, ColumnType::Text, 200), state,
            col(u"DESCRIPTION"_s, ColumnType::Text, 2000) };
    case Shape::Source:
        return { id, col(u"ID_DON"_s, ColumnType::Id), col(u"NAME"_s, ColumnType::Text, 200),
            col(u"ID_GROUP"_s, ColumnType::Id), state, col(u"EXTERNAL_SRC"_s, ColumnType::Text, 1),
            col(u"DESCRIPTION"_s, ColumnType::Text, 2000) };
    case Shape::Tree:
        return { col(u"ID"_s, ColumnType::Text, 20), col(u"NAME"_s, ColumnType::Text, 200), state,
            col(u"ID_FIELD"_s, ColumnType::Id), col(u"ID_PARENT"_s, ColumnType::Text, 26),
            col(u"TREE_LEVEL"_s, ColumnType::Float) };
    }
    return {};
}

} // namespace

platform::DataSet* TdmDictionary::make(
    const QString& name, const QString& source, Shape shape, ActiveRows active)
{
    auto* const table = new platform::DataSet(columnsOf(shape), this);
    table->setObjectName(name);
    if (active != ActiveRows::None)
        table->setActiveRowsFilter();
    table->setFiltered(active == ActiveRows::On);
    auto* const model = new platform::DataSetModel(table, this);
    model->setObjectName(source);
    m_tables.insert(name, table);
    m_sources.insert(source, model);
    return table;
}
