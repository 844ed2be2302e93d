/*
 * Turns the filter panels of the project, contract, financing and cost lists into filters kept by
 * the server, and loads the tables that depend on them. One-row records hold the panel values; the
 * builders ending in Filtr translate a record and its chooser list into a TFiltrList, and the
 * SetFiltr methods send that as JSON under a store name. Calls that fetch rows name the same
 * store, so a filter has to be sent before its data is read. m_sentFilters keeps the last filter
 * sent for a store, and export and renew go by it instead of the panel. Server calls run inside
 * registers::guarded, with a TConnectionBracket open for as long as the proxy uses its channel.
 */
#include "project/u_dmProject.h"

#include "app/u_dmAppSession.h"
#include "lists/u_dmDictionary.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "server/u_Filtr.h"
#include "server/u_RecProject.h"
#include "server/u_ServerClass.h"
#include "server/u_Sort.h"
#include "server/u_globalFunctions.h"
#include "toolkit/u_RegisterErrors.h"

#include <QDate>

using namespace Qt::StringLiterals;
using platform::column;
using platform::ColumnType;
using registers::Action;

namespace {

// Store names tie calls together: the name a filter is sent under must be the one the later fetch
// passes. StoreBudg is also a prefix, since a section's filter goes under the name plus an
// underscore and the section number, such as PROJECT_BUDG_2.
const QString StoreProject = u"DEFAULT"_s;
const QString StoreContract = u"CAT_CONTRACT"_s;
const QString StoreBudg = u"PROJECT_BUDG"_s;
const QString StoreCost = u"PROJECT_COST"_s;
const QString StoreActions = u"PROJECT_LIST_ACTIONS_STORE"_s;

platform::Column text(const char* name, int size)
{
    return column(QLatin1String(name), ColumnType::Text, size);
}
platform::Column integer(const char* name)
{
    return column(QLatin1String(name), ColumnType::Integer);
}
platform::Column real(const char* name)
{
    return column(QLatin1String(name), ColumnType::Float);
}
platform::Column date(const char* name)
{
    return column(QLatin1String(name), ColumnType::DateTime);
}

// A one-row record or a chooser list, as the filter panels edit it.
platform::DataSet* table(QObject* owner, const char* name, std::vector<platform::Column> columns, bool oneRow)
{
    // A filter record gets its single row here, so clearRecord and setValues can edit it straight
    // away and the builders have a row to read. Chooser lists start with no rows, which
    // roleConditions and ProjectBudgFiltr take as nothing chosen.
    auto* const t = new platform::DataSet(std::move(columns), owner);
    t->setObjectName(QLatin1String(name));
    if (oneRow) {
        t->append();
        t->post();
    }
    return t;
}

// A grid column: name, type, title and width; hidden without a title.
platform::Column shown(const char* name, ColumnType type, const QString& label, int width = 0)
{
    // An empty title makes the column invisible but keeps it in the table, so its value can still
    // be read by name. The third argument, the size, stays 0 for grid columns.
    return column(QLatin1String(name), type, 0, label, width, !label.isEmpty());
}
platform::Column hidden(const char* name, ColumnType type = ColumnType::Id)
{
    return column(QLatin1String(name), type, 0, {}, 0, false);
}

// A name looked up in the code-list cache by the row's key; it also sorts by that key.
platform::Column looked(const char* name, const char* key, platform::DataSet* cache, const QString& label,
    int width = 0, const QString& result = u"NAME"_s)
{
    // The cell's text comes from the cache row whose ID equals this row's `key` column, so that
    // key column has to be in the same table. For example TYPE_NAME needs ID_TYPE, which is why
    // the hidden keys are added to the lists.
    platform::Column c = shown(name, ColumnType::Text, label, width);
    c.lookup = platform::Lookup { QLatin1String(key), cache, u"ID"_s, result };
    return c;
}

// Takes a pointer to member, so one function serves the different code lists. The result is read
// when the columns are built: if dmDictionary does not exist at that moment the lookup gets a null
// cache, and creating the dictionary later does not change columns already built.
platform::DataSet* cached(platform::DataSet* const TdmDictionary::*member)
{
    return dmDictionary ? dmDictionary->*member : nullptr;
}

// The key columns the grid does not show but the window and the lookups read.
std::vector<platform::Column> keyColumns()
{
    // Shared by both grids and by the export tables. A name added here may already be a visible
    // column elsewhere; projectColumns and projectExportColumns therefore filter out repeats,
    // while contractColumns takes the list whole.
    return { hidden("ID"), hidden("ID_VER"), hidden("ID_CAT"), hidden("ID_SUBJ"), hidden("ID_PUB"),
        hidden("ID_STATE"), hidden("ID_TYPE"), hidden("ID_PLACE"), hidden("ID_TENAB"), hidden("ID_RATIO"),
        hidden("CREATE_ID_AUTH"), hidden("STATE", ColumnType::Text), hidden("VERSION", ColumnType::Integer),
        hidden("NUM_ACTIONS", ColumnType::Integer) };
}

std::vector<platform::Column> projectColumns()
{
    std::vector<platform::Column> c {
        shown("PROJECT_ID", ColumnType::Text, u"ID projektu"_s, 60),
        shown("NAME", ColumnType::Text, u"Název projektu"_s, 300),
        shown("BUSSINESS_NAME_DEPT_CARRIER", ColumnType::Text, u"Nositel (organizace/útvar)"_s, 200),
        shown("BUSSINESS_NAME_DEPT_OWNER", ColumnType::Text, u"Předkladatel (organizace/útvar)"_s, 200),
        looked("TYPE_NAME", "ID_TYPE", cached(&TdmDictionary::mdProjectTypes), u"Typ projektu"_s, 100),
        looked("STATE_NAME", "ID_STATE", cached(&TdmDictionary::mdProjectStates), u"Stav projektu"_s, 100),
        shown("REQUIRED_APPR", ColumnType::Text, u"SP"_s, 18),
        shown("BUDG_REQUIRED_APPR", ColumnType::Text, u"SF"_s, 18),
        shown("START_DATE", ColumnType::DateTime, u"Začátek projektu"_s, 100),
        shown("STOP_DATE", ColumnType::DateTime, u"Konec projektu"_s, 100),
        shown("NUM_ACTIONS", ColumnType::Integer, u"Akce"_s, 31),
        shown("EXTERNAL_SOURCE_NAME", ColumnType::Text, u"Název externího zdroje"_s, 200),
        shown("EXTERNAL_SOURCE_PHASE", ColumnType::Text, u"Stav žádosti"_s, 200),
        shown("COSTS", ColumnType::Money, u"Cena projektu"_s, 150),
        looked("PUB_NAME", "ID_PUB", cached(&TdmDictionary::mdProjectPub), u"Veřejná podpora"_s, 100),
        looked("BUSSINESS_NAME", "ID_SUBJ", cached(&TdmDictionary::mdOrganization), u"Investor (org.)"_s, 200,
            u"BUSSINESS_NAME"_s),
        shown("FULL_NAME_CARRIER", ColumnType::Text, u"Nositel"_s, 150),
        shown("FULL_NAME_OWNER", ColumnType::Text, u"Předkladatel"_s, 150),
        shown("FULL_NAME_MANAGER", ColumnType::Text, u"Manažer projektu"_s, 150),
        shown("EXTERNAL_SOURCE_COUNT", ColumnType::Text, u"E"_s, 18),
        shown("INTERNAL_SOURCE_COUNT", ColumnType::Text, u"I"_s, 18),
        shown("VER_CREATE_PERSON_NAME", ColumnType::Text, u"Založil"_s, 150),
        shown("VER_CREATE_TIME", ColumnType::DateTime, u"Založeno dne"_s, 0),
        shown("AUDIT_TIME", ColumnType::DateTime, u"Poslední změna"_s, 64),
        shown("AUDIT_PERSON_NAME", ColumnType::Text, u"Poslední změnu provedl"_s, 200),
    };
    // NUM_ACTIONS is already a visible column of the project grid, so its hidden twin is left out
    // to keep column names unique.
    for (platform::Column& k : keyColumns())
        if (k.name != u"NUM_ACTIONS"_s)
            c.push_back(k);
    return c;
}

// The columns the report grids read: the project's and the 21 sums of `prefix` by year group.
std::vector<platform::Column> reportColumns(const char* prefix, const char* whole, bool financing)
{
    std::vector<platform::Column> c { real("ID"), real("ID_VER"), text("PROJECT_ID", 55), text("NAME", 2000),
        text("BUSSINESS_NAME_DEPT_CARRIER", 200), real("EXTERNAL_SOURCE_COUNT"),
        real("INTERNAL_SOURCE_COUNT"), real("ID_STATE") };
    // The two reports differ in more than their sums: the financing one also carries the source
    // name, the state looked up by ID_STATE and three estimate sums, while the cost one has the
    // external source under another column name.
    if (financing) {
        c.push_back(text("EXTERNAL_SOURCE_NAME", 200));
        c.push_back(looked("STATE_NAME", "ID_STATE", cached(&TdmDictionary::mdProjectStates), {}));
        for (const char* sum : { "SUMA_ODHAD_POZADAVEK", "SUMA_ODHAD_ZISKANO", "SUMA_ODHAD_CERPANO" })
            c.push_back(real(sum));
    } else {
        c.push_back(text("NAZEV_ZDROJE_EXT", 200));
    }
    // Seven groups times three parts give the 21 sums. With the prefix SUMA_COST_ and the whole
    // ALL the names run SUMA_COST_ALL, SUMA_COST_ALL_EXT, SUMA_COST_ALL_INT, SUMA_COST_ROKY_PRED
    // and so on to SUMA_COST_ROKY_PO_INT. They must match the columns of the server's result.
    for (const char* group : { whole, "ROKY_PRED", "ROK0", "ROK1", "ROK2", "ROK3", "ROKY_PO" })
        for (const char* part : { "", "_EXT", "_INT" })
            c.push_back(column(
                QLatin1String(prefix) + QLatin1String(group) + QLatin1String(part), ColumnType::Float));
    return c;
}

std::vector<platform::Column> contractColumns()
{
    std::vector<platform::Column> c {
        shown("PROJECT_ID", ColumnType::Text, u"ID Smlouvy"_s, 60),
        shown("CONTRACT_NUM", ColumnType::Text, u"Číslo smlouvy"_s, 0),
        shown("NAME", ColumnType::Text, u"Název smlouvy"_s, 300),
        shown("START_DATE", ColumnType::DateTime, u"Datum uzavření smlouvy"_s, 100),
        shown("BUSSINESS_NAME_DEPT_MANAGER", ColumnType::Text, u"Vedoucí odboru (organizace/útvar)"_s, 200),
        shown("BUSSINESS_NAME_DEPT_OWNER", ColumnType::Text, u"Zodpovědná osoba (organizace/útvar)"_s, 200),
        shown("FULL_NAME_MANAGER", ColumnType::Text, u"Vedoucí odboru"_s, 150),
        shown("FULL_NAME_OWNER", ColumnType::Text, u"Zodpovědná osoba"_s, 150),
        shown("VER_CREATE_PERSON_NAME", ColumnType::Text, u"Založil"_s, 150),
        shown("VER_CREATE_TIME", ColumnType::DateTime, u"Založeno dne"_s, 64),
        shown("AUDIT_TIME", ColumnType::DateTime, u"Poslední změna dne"_s, 64),
        shown("AUDIT_PERSON_NAME", ColumnType::Text, u"Poslední změnu provedl"_s, 200),
    };
    // None of the key columns is among the visible contract columns, so they can be added without
    // a check for repeats.
    for (platform::Column& k : keyColumns())
        c.push_back(k);
    return c;
}

// The export table: the list's columns, of which these show, in this order, under these titles.
std::vector<platform::Column> projectExportColumns(
    const std::vector<std::pair<const char*, QString>>& visible)
{
    // Built in three steps: the visible columns in the caller's order, then lookups on those that
    // show a code's name, then the hidden keys these lookups read. The keys come last so that a
    // visible column of the same name wins.
    std::vector<platform::Column> c;
    for (const auto& [name, label] : visible) {
        const QString n = QLatin1String(name);
        // The type follows from the name alone: CREATE_TIME and START_DATE become dates, COSTS
        // becomes money, and the rest is text, VERSION included. A new date column whose name
        // lacks one of the two endings would be exported as text.
        const ColumnType type = n.endsWith(u"_TIME"_s) || n.endsWith(u"_DATE"_s) ? ColumnType::DateTime
            : n == u"COSTS"_s                                                    ? ColumnType::Money
                                                                                 : ColumnType::Text;
        c.push_back(shown(name, type, label));
    }
    // Sets the lookup on a column that is present and leaves the table alone when the name is
    // missing or the cache is null. The contract export lists none of the six names below, so for
    // it these calls change nothing.
    auto lookup = [&c](const char* name, const char* key, platform::DataSet* cache) {
        for (platform::Column& col : c)
            if (col.name == QLatin1String(name) && cache)
                col.lookup = platform::Lookup { QLatin1String(key), cache, u"ID"_s, u"NAME"_s };
    };
    lookup("PUB_NAME", "ID_PUB", cached(&TdmDictionary::mdProjectPub));
    lookup("STATE_NAME", "ID_STATE", cached(&TdmDictionary::mdProjectStates));
    lookup("TYPE_NAME", "ID_TYPE", cached(&TdmDictionary::mdProjectTypes));
    lookup("PLACE_NAME", "ID_PLACE", cached(&TdmDictionary::mdProjectPlaces));
    lookup("TENAB_NAME", "ID_TENAB", cached(&TdmDictionary::mdProjectTenab));
    lookup("RATIO_NAME", "ID_RATIO", cached(&TdmDictionary::mdProjectRatio));
    // A key the caller already shows is not added again. STATE is visible in both exports and
    // VERSION in the project one; a second, hidden column of the same name would make access by
    // name ambiguous.
    for (platform::Column& k : keyColumns())
        if (std::none_of(c.begin(), c.end(), [&k](const platform::Column& v) { return v.name == k.name; }))
            c.push_back(k);
    return c;
}

// Every list filter starts with the live lists of one category.
std::unique_ptr<TFiltrList> listOf(const QString& category)
{
    // These two are conditions 1 and 2 of a list filter; the numbering used for searchConditions
    // counts on from here. The category is passed by the caller and is not read from the record's
    // ID_CAT field.
    auto filter = std::make_unique<TFiltrList>();
    filter->AddField(TFiltrField::Condition(u"ACTIVE"_s, TOperator::opEqual, u"0"_s));
    filter->AddField(TFiltrField::Condition(u"ID_CAT"_s, TOperator::opEqual, category));
    return filter;
}

QString trimmed(const platform::DataSet& record, const QString& column)
{
    return record.value(column).toString().trimmed();
}

qint64 number(const platform::DataSet& record, const QString& column)
{
    // A null or a text that is not a number comes out as 0, which idAbove reads as no choice made.
    // ID_SUBJ_YES is an integer in some filter tables and a float in others; both can be read this
    // way.
    return record.value(column).toLongLong();
}

void equal(TFiltrList& filter, const QString& field, const QString& value)
{
    filter.AddField(TFiltrField::Condition(field, TOperator::opEqual, value));
}

// A bound of the date filters: only a date later than the zero date goes.
void dateBound(TFiltrList& filter, const platform::DataSet& record, const QString& column)
{
    // clearRecord leaves dates as invalid values, so an untouched date stops here and adds no
    // condition. The check comes before the conversion to DateTime, and the zero date is then
    // dropped by the msecs test.
    const QVariant value = record.value(column);
    if (!value.isValid())
        return;
    const platform::DateTime dt = value.value<platform::DateTime>();
    if (dt.msecs() > 0)
        filter.AddField(TFiltrField::Condition(column, TOperator::opGratherOrEqual, dateTimeToLines(dt)));
}

// The number and the name, of every list.
void numberAndName(TFiltrList& filter, const platform::DataSet& record)
{
    // The number has to match exactly, while the name is sent with the like operator. Both are
    // trimmed first, so a field holding just spaces counts as empty and does not narrow the list.
    if (const QString id = trimmed(record, u"PROJECT_ID"_s); !id.isEmpty())
        equal(filter, u"PROJECT_ID"_s, id);
    if (const QString name = trimmed(record, u"NAME"_s); !name.isEmpty())
        filter.AddField(TFiltrField::Condition(u"NAME"_s, TOperator::opLike, name));
}

// A condition on an id field when it holds one.
void idAbove(TFiltrList& filter, const platform::DataSet& record, const QString& field, qint64 above = 0)
{
    // The bound itself is excluded. With the default 0 an unset id adds nothing; callers pass 1
    // for ID_SUBJ, so organisation 1 also adds nothing, while 2 gives the condition ID_SUBJ = 2.
    if (number(record, field) > above)
        equal(filter, field, QString::number(number(record, field)));
}

// Conditions 3 to 14, shared by the project and the financing filters.
void searchConditions(TFiltrList& filter, const platform::DataSet& record)
{
    // The caller has already added two conditions, so the number and name are 3 and 4, the six ids
    // 5 to 10 and the four dates 11 to 14. These are places in the sequence: a field left empty is
    // skipped, and the following ones move up.
    numberAndName(filter, record);
    for (const QString& field :
        { u"ID_TYPE"_s, u"ID_STATE"_s, u"ID_PUB"_s, u"ID_TENAB"_s, u"ID_RATIO"_s, u"ID_IPR"_s })
        idAbove(filter, record, field);
    for (const QString& field :
        { u"START_DATE_FROM"_s, u"START_DATE_TO"_s, u"STOP_DATE_FROM"_s, u"STOP_DATE_TO"_s })
        dateBound(filter, record, field);
}

// The organisation-role conditions: the unit list when it has rows, else the one organisation.
void roleConditions(
    TFiltrList& filter, const platform::DataSet& record, const platform::DataSet* units, bool withCarrier)
{
    // One value serves every role flag, so it is worked out first. Rows in the unit list take
    // precedence over ID_SUBJ_YES, and with neither of them the function leaves before the flags
    // are looked at, so a ticked role without an organisation has no effect.
    QString value;
    if (units && !units->isEmpty()) {
        QStringList ids;
        for (int row = 0; row < units->recordCount(); ++row)
            ids << QString::number(units->value(row, u"ID_SUBJ"_s).toLongLong());
        value = ids.join(u',');
    } else if (number(record, u"ID_SUBJ_YES"_s) > 0) {
        value = QString::number(number(record, u"ID_SUBJ_YES"_s));
    } else {
        return;
    }
    // The order owner, carrier, manager is kept whether or not the carrier takes part. With units
    // 12 and 15 and just the owner flag set to A, the result is one condition, ID_SUBJ_OWNER_YES =
    // 12,15; a flag with N is not sent.
    QStringList flags { u"ID_SUBJ_OWNER_YES"_s };
    if (withCarrier)
        flags << u"ID_SUBJ_CARRIER_YES"_s;
    flags << u"ID_SUBJ_MANAGER_YES"_s;
    for (const QString& flag : flags)
        if (record.value(flag).toString() == u"A"_s)
            equal(filter, flag, value);
}

// The source condition of a node of the financial-source tree.
void sourceCondition(TFiltrList& filter, qint64 node, qint64 level, const QString& type)
{
    // At level 0 the node number is ignored and the type alone decides between E and I. At levels
    // 1 and 2 the type is ignored and the number goes to ID_DON or ID_SRC, so node 7 at level 2
    // gives ID_SRC = 7.
    if (level == 0 && type == u"roote"_s)
        equal(filter, u"SRC_TYPE"_s, u"E"_s);
    else if (level == 0 && type == u"rooti"_s)
        equal(filter, u"SRC_TYPE"_s, u"I"_s);
    else if (level == 1)
        equal(filter, u"ID_DON"_s, QString::number(node));
    else if (level == 2)
        equal(filter, u"ID_SRC"_s, QString::number(node));
    else
        equal(filter, {}, {});
}

// The shortest text of an amount in the number format in force, no thousands separators.
QString amountText(double amount)
{
    // The C locale is used so that the decimal mark is known to be a dot and can be replaced in
    // one go. Format f avoids an exponent for large amounts. With a comma as separator 1500000.5
    // becomes 1500000,5 and 2000000 stays 2000000.
    QString text = QLocale::c().toString(amount, 'f', QLocale::FloatingPointShortest);
    return text.replace(u'.', platform::FormatSettings::current().decimalSeparator);
}

// Writes the values in one edit and post. Fields not named keep what they had, so the init methods
// call clearRecord first to get rid of an earlier choice.
void setValues(platform::DataSet& record, std::initializer_list<std::pair<QString, QVariant>> values)
{
    record.edit();
    for (const auto& [name, value] : values)
        record.setValue(name, value);
    record.post();
}

// Every field empty: texts empty, numbers 0, dates unset.
void clearRecord(platform::DataSet& record)
{
    // Goes by the column type, so a field added to a filter table is reset without a change here.
    // Types with no case of their own, Integer among them, get 0. A field for which 0 is a real
    // choice needs its own default afterwards, as ID_SRC does.
    record.edit();
    for (const platform::Column& c : record.columns()) {
        switch (c.type) {
        case ColumnType::Text:
            record.setValue(c.name, QString());
            break;
        case ColumnType::DateTime:
            record.setValue(c.name, QVariant());
            break;
        case ColumnType::Float:
            record.setValue(c.name, 0.0);
            break;
        default:
            record.setValue(c.name, qlonglong(0));
        }
    }
    record.post();
}

// Decides for both lists. Renew needs a selected row, the project administrator role and a row
// whose state is N; export is allowed without conditions, and every other action is refused.
registers::RightsRule renewRule()
{
    return [](Action action, const registers::RightsContext& c) {
        if (action == registers::Renew)
            return c.hasRow && c.hasRights(u"Role_Project_Admin"_s) && c.state == u"N"_s;
        return action == registers::Export;
    };
}

} // namespace

// Creates the tables first, with this module as their owner, and fills in the list declarations
// and filter defaults in the body. The column names of the filter tables are the contract with the
// builders below: a field read there has to exist here, and many names are passed on unchanged as
// the server's condition field.
TdmProject::TdmProject(TdmAppSession& app, QObject* owner)
    : QObject(owner)
    , mdFiltrList(table(this, "mdFiltrList",
          { integer("ID_STATE"), integer("ID_SUBJ"), text("NAME", 50), integer("ID_OWNER"),
              integer("IN_TEAM"), integer("ID_PUB"), integer("ID_TENAB"), integer("ID_RATIO"),
              integer("ID_PLACE"), integer("ID_CARRIER"), integer("ID_MANAGER"), integer("PERSONAL"),
              text("STATE", 1), integer("ID_TYPE"), integer("ID_IPR"), integer("ID_PLAN"),
              integer("PLAN_LEVEL"), integer("ID_SRC"), integer("SRC_LEVEL"), integer("ID_PHASE"),
              date("START_DATE_FROM"), date("START_DATE_TO"), date("STOP_DATE_FROM"), date("STOP_DATE_TO"),
              text("PROJECT_ID", 64), integer("ID_CAT"), integer("ID_COSTS"), real("COSTS_MIN"),
              real("COSTS_MAX"), text("BUSSINESS_NAME", 200), text("ID_SUBJ_YES_AND", 1),
              integer("ID_SUBJ_YES"), text("ID_SUBJ_CARRIER_YES", 1), text("ID_SUBJ_OWNER_YES", 1),
              text("ID_SUBJ_MANAGER_YES", 1), text("SRC_TYPE", 255) },
          true))
    , mdFiltrBudg(table(this, "mdFiltrBudg",
          { integer("ID_CAT"), integer("CALC_YEAR"), real("ID_SUBJ_YES"), text("BUSSINESS_NAME", 200),
              text("ID_SUBJ_CARRIER_YES", 1), text("ID_SUBJ_OWNER_YES", 1), text("ID_SUBJ_MANAGER_YES", 1),
              text("NAME", 200), text("PROJECT_ID", 64), integer("ID_TYPE"), integer("ID_PUB"),
              integer("ID_TENAB"), integer("ID_RATIO"), integer("ID_IPR"), date("START_DATE_FROM"),
              date("START_DATE_TO"), date("STOP_DATE_FROM"), date("STOP_DATE_TO"), integer("ID_SUBJ"),
              integer("ID_SRC"), integer("SRC_LEVEL"), integer("ID_PHASE"), integer("ID_STATE"),
              text("SRC_TYPE", 200), text("SRC_AND", 1), text("SRC_NAME", 200), text("ID_SUBJ_YES_AND", 1) },
          true))
    , mdFiltrCost(table(this, "mdFiltrCost",
          { integer("COST_YEAR"), real("ID_SUBJ_YES"), text("BUSSINESS_NAME", 200),
              text("ID_SUBJ_CARRIER_YES", 1), text("ID_SUBJ_OWNER_YES", 1), text("ID_SUBJ_MANAGER_YES", 1) },
          true))
    , mdFiltrContract(table(this, "mdFiltrContract",
          { text("NAME", 50), integer("PERSONAL"), text("STATE", 1), date("START_DATE_FROM"),
              date("START_DATE_TO"), text("PROJECT_ID", 64), text("CONTRACT_NUM", 0),
              integer("ID_PP_PROJ_VER_SUBJ"), text("BUSSINESS_NAME_EXT", 255), text("BUSSINESS_NAME", 200),
              real("ID_CAT"), integer("ID_SUBJ"), text("ID_SUBJ_YES_AND", 1), integer("ID_SUBJ_YES"),
              text("ID_SUBJ_OWNER_YES", 1), text("ID_SUBJ_MANAGER_YES", 1), integer("ID_OWNER"),
              integer("ID_MANAGER"), integer("ID_AUTH"), text("PERSON_NAME", 200) },
          true))
    , mdProjectSubjList(table(this, "mdProjectSubjList",
          { hidden("ID_SUBJ", ColumnType::Integer),
              column(u"BUSSINESS_NAME"_s, ColumnType::Text, 200, u"Organizační složka"_s, 230) },
          false))
    , mdSubjBudg(table(this, "mdSubjBudg",
          { hidden("ID_SUBJ", ColumnType::Integer),
              column(u"BUSSINESS_NAME"_s, ColumnType::Text, 200, u"Organizační složka"_s, 230) },
          false))
    , mdContractSubjList(table(this, "mdContractSubjList",
          { hidden("ID_SUBJ", ColumnType::Integer),
              column(u"BUSSINESS_NAME"_s, ColumnType::Text, 200, u"Organizační složka"_s, 230) },
          false))
    , mdSekce(table(this, "mdSekce",
          { hidden("ID", ColumnType::Text), hidden("SRC_LEVEL", ColumnType::Integer),
              hidden("ID_FIELD", ColumnType::Integer),
              column(u"NAME"_s, ColumnType::Text, 255, u"Zdroj"_s, 230),
              hidden("SRC_TYPE", ColumnType::Text) },
          false))
    , mdProjectVer(new platform::DataSet(
          { shown("VERSION", ColumnType::Integer, u"Verze"_s, 60),
              looked("TYPE_NAME", "ID_TYPE", cached(&TdmDictionary::mdProjectTypes), u"Typ projektu"_s, 150),
              shown("VER_CREATE_PERSON_NAME", ColumnType::Text, u"Založil"_s, 150),
              shown("VER_CREATE_TIME", ColumnType::DateTime, u"Založeno dne"_s, 150),
              shown("VER_CHANGE_PERSON_NAME", ColumnType::Text, u"Změnil"_s, 150),
              shown("VER_CHANGE_TIME", ColumnType::DateTime, u"Změněno dne"_s, 150),
              looked(
                  "STATE_NAME", "ID_STATE", cached(&TdmDictionary::mdProjectStates), u"Stav projektu"_s, 150),
              hidden("ID"), hidden("ID_VER"), hidden("ID_TYPE"), hidden("ID_STATE"),
              hidden("STATE", ColumnType::Text), hidden("VER_STATE", ColumnType::Text) },
          this))
    , mdGetProjectListFin(new platform::DataSet(reportColumns("SUMA_NAKLADY_", "VSE", true), this))
    , mdGetProjectListCost(new platform::DataSet(reportColumns("SUMA_COST_", "ALL", false), this))
    , mdGetProjectSources(
          table(this, "mdGetProjectSources", { text("SOURCE_NAME", 200), text("EXTERNAL_SRC", 1) }, false))
    , mdProjectAction(
          new platform::DataSet({ shown("STATE", ColumnType::Text, u"<>"_s, 18),
                                    shown("NAME", ColumnType::Text, u"Název akce"_s, 200),
                                    shown("START_DATE", ColumnType::DateTime, u"Začátek akce"_s, 94),
                                    shown("STOP_DATE", ColumnType::DateTime, u"Konec akce"_s, 86),
                                    shown("BUSSINESS_NAME", ColumnType::Text, u"Investor (Org.)"_s, 136),
                                    looked("PLACE_NAME", "ID_PLACE", cached(&TdmDictionary::mdProjectPlaces),
                                        u"Místo realizace"_s, 129),
                                    shown("CREATE_PERSON_NAME", ColumnType::Text, u"Založil"_s, 150),
                                    shown("CREATE_TIME", ColumnType::DateTime, u"Založeno dne"_s, 150),
                                    shown("CHANGE_PERSON_NAME", ColumnType::Text, u"Změnil"_s, 150),
                                    shown("CHANGE_TIME", ColumnType::DateTime, u"Změněno dne"_s, 150),
                                    hidden("ID"), hidden("ID_VER"), hidden("ID_PLACE") },
              this))
    , m_app(app)
{
    // table() names the data sets it creates; these are created directly and get their names here.
    setObjectName(u"dmProject"_s);
    mdProjectVer->setObjectName(u"mdProjectVer"_s);
    mdProjectAction->setObjectName(u"mdProjectAction"_s);

    // Holds what the project and contract declarations have in common: proxy, rights, record class
    // and row icons. The two lists are told apart by their store and names, and whatever differs
    // further is set on the returned copy.
    auto list = [](const char* name, const char* word, const QString& store, const char* exportName) {
        registers::Declaration d;
        d.name = QLatin1String(name);
        d.word = QLatin1String(word);
        d.hostWindow = u"frmProject"_s;
        d.caption = u"Seznam projektů"_s;
        d.proxy = registerProxy<TdsnProjectClient>();
        d.store = store;
        d.resetOnOpen = false; // initModule sends the filters and orders of both lists
        d.actions = registers::Renew | registers::Export;
        d.rights = renewRule();
        d.record = registers::recordClass<TProjectRecordInit>(&TProjectRecordInit::Id);
        d.exportName = QLatin1String(exportName);
        d.icons = { { u"EXTERNAL_SOURCE_COUNT"_s, registers::RowIcon::Count },
            { u"INTERNAL_SOURCE_COUNT"_s, registers::RowIcon::Count },
            { u"REQUIRED_APPR"_s, registers::RowIcon::Approval },
            { u"BUDG_REQUIRED_APPR"_s, registers::RowIcon::Approval },
            { u"STATE"_s, registers::RowIcon::State } };
        return d;
    };
    // The columns, filter and export columns are added after the common part. The filter is a
    // callback that runs when the list asks for it, so it sees the sent filter and the panel as
    // they are at that time; it captures this, so the declaration must not be used once the module
    // is gone.
    m_projectDecl = list("ProjectList", "Project", StoreProject, "SeznamProjektu");
    m_projectDecl.columns = projectColumns();
    // Export and renew send again what the list shows, not what the panel holds meanwhile.
    m_projectDecl.filter = [this] { return shownFilter(StoreProject, ProjectListFiltr()); };
    m_projectDecl.exportColumns = projectExportColumns({ { "PROJECT_ID", u"ID Projektu"_s },
        { "NAME", u"Název projektu"_s }, { "CREATE_PERSON_NAME", u"Založil"_s },
        { "CREATE_TIME", u"Datum a čas"_s }, { "CHANGE_PERSON_NAME", u"Změnil"_s },
        { "CHANGE_TIME", u"Datum a čas"_s }, { "STATE", u"<>"_s }, { "ACTIVE_VERSION", u"Verze"_s },
        { "VERSION", u"Verze projektu"_s }, { "START_DATE", u"Začátk projektu"_s },
        { "STOP_DATE", u"Konec projektu"_s }, { "FULL_NAME_OWNER", u"Předkladatel"_s },
        { "FULL_NAME_CARRIER", u"Nositel"_s }, { "BUSSINESS_NAME_ORG_CARRIER", u"Organizace nositele"_s },
        { "BUSSINESS_NAME_DEPT_CARRIER", u"Útvar nositele"_s }, { "FULL_NAME_MANAGER", u"Manažer"_s },
        { "BUSSINESS_NAME_ORG_MANAGER", u"Organizace manažera"_s },
        { "BUSSINESS_NAME_DEPT_MANAGER", u"Útvar manažera"_s }, { "COSTS", u"Předpokládané nákady"_s },
        { "BUSSINESS_NAME_ORG_OWNER", u"Organizace předkladatele"_s },
        { "BUSSINESS_NAME_DEPT_OWNER", u"Útvar předkladatele"_s }, { "PUB_NAME", u"Veřejná podpora"_s },
        { "STATE_NAME", u"Stav projektu"_s }, { "TYPE_NAME", u"Typ projektu"_s },
        { "PLACE_NAME", u"Místo realizace"_s }, { "TENAB_NAME", u"Udržitelnost projektu"_s },
        { "RATIO_NAME", u"Podíl KLV"_s }, { "EXTERNAL_SOURCE_NAME", u"Název externího zdroje"_s },
        { "EXTERNAL_SOURCE_PHASE", u"Stav žádosti"_s } });
    m_projectDecl.logNames = { { registers::Operation::GetRecords, u"pgntnProjectGetRecords"_s },
        { registers::Operation::TitleClick, u"dbgProjectListTitleBtnClick"_s },
        { registers::Operation::Renew, u"actProjectRenewExecute"_s },
        { registers::Operation::Export, u"getAllRecordsProject"_s } };

    // Contracts are served by the same proxy and record class as projects and are separated by
    // StoreContract and by category 2 in their filter.
    m_contractDecl = list("Contract", "Contract", StoreContract, "SeznamSmluv");
    m_contractDecl.columns = contractColumns();
    // The contract grid shows no icon columns.
    m_contractDecl.icons.clear();
    m_contractDecl.filter = [this] { return shownFilter(StoreContract, ProjectContractFiltr()); };
    m_contractDecl.exportColumns = projectExportColumns({ { "PROJECT_ID", u"ID Smlouvy"_s },
        { "CONTRACT_NUM", u"Číslo smlouvy"_s }, { "NAME", u"Název smlouvy"_s },
        { "BUSSINESS_NAME_DEPT_MANAGER", u"Vedoucí odboru (organizace/útvar)"_s },
        { "BUSSINESS_NAME_DEPT_OWNER", u"Zodpovědná osoba (organizace/útvar)"_s },
        { "FULL_NAME_MANAGER", u"Vedoucí odboru"_s }, { "FULL_NAME_OWNER", u"Zodpovědná osoba"_s },
        { "CREATE_PERSON_NAME", u"Založil"_s }, { "CREATE_TIME", u"Založeno dne"_s },
        { "CHANGE_PERSON_NAME", u"Změnil"_s }, { "CHANGE_TIME", u"Změněno dne"_s }, { "STATE", u"<>"_s } });
    m_contractDecl.logNames = { { registers::Operation::GetRecords, u"pgntnContractGetRecords"_s },
        { registers::Operation::TitleClick, u"dbgContractTitleBtnClick"_s },
        { registers::Operation::Renew, u"actContractRenewExecute"_s },
        { registers::Operation::Export, u"getAllRecordsContract"_s } };

    // Gives the records valid defaults at once, so that a filter can be built before initModule
    // has run, and initModule itself sends these values.
    initListFiltr();
    initBudgFiltr();
    initContractFiltr();
    initCostFiltr();
}

TdmProject::~TdmProject() = default;

void TdmProject::initListFiltr()
{
    // Clearing comes first because it would wipe the defaults. ID_SRC has to be -1:
    // ProjectListFiltr treats 0 and above as a chosen source, since 0 may belong to a root node,
    // and the 0 left by clearRecord would add a source condition that nobody picked.
    clearRecord(*mdFiltrList);
    setValues(*mdFiltrList,
        { { u"ID_CAT"_s, 1 }, { u"ID_SUBJ_YES_AND"_s, u"A"_s }, { u"BUSSINESS_NAME"_s, u" "_s },
            { u"ID_SUBJ_OWNER_YES"_s, u"N"_s }, { u"ID_SUBJ_CARRIER_YES"_s, u"N"_s },
            { u"ID_SUBJ_MANAGER_YES"_s, u"N"_s }, { u"STATE"_s, u"A"_s }, { u"ID_SRC"_s, -1 } });
    // The unit list is part of the filter too. If its rows stayed, roleConditions would go on
    // preferring them to the organisation in the record that has just been reset.
    mdProjectSubjList->clear();
}

void TdmProject::initBudgFiltr()
{
    // ID_SRC needs -1 here for the same reason as in initListFiltr. CALC_YEAR is a panel value
    // that the filter builder does not send; the year reaches the server as an argument of
    // LoadProjectBudg.
    clearRecord(*mdFiltrBudg);
    setValues(*mdFiltrBudg,
        { { u"ID_CAT"_s, 1 }, { u"CALC_YEAR"_s, QDate::currentDate().year() },
            { u"ID_SUBJ_OWNER_YES"_s, u"N"_s }, { u"ID_SUBJ_CARRIER_YES"_s, u"N"_s },
            { u"ID_SUBJ_MANAGER_YES"_s, u"N"_s }, { u"BUSSINESS_NAME"_s, u" "_s },
            { u"ID_SUBJ_YES_AND"_s, u"A"_s }, { u"ID_SRC"_s, -1 }, { u"SRC_AND"_s, u"A"_s },
            { u"SRC_NAME"_s, u" "_s } });
    mdSubjBudg->clear();
    // With no sections left, ProjectBudgFiltr goes back to the single source held in the record.
    mdSekce->clear();
}

void TdmProject::initCostFiltr()
{
    // This filter works with one organisation and has no unit list, so the record is the whole of
    // its state. COST_YEAR starts at the current year of the local clock and is not part of the
    // filter.
    clearRecord(*mdFiltrCost);
    setValues(*mdFiltrCost,
        { { u"COST_YEAR"_s, QDate::currentDate().year() }, { u"ID_SUBJ_OWNER_YES"_s, u"N"_s },
            { u"ID_SUBJ_CARRIER_YES"_s, u"N"_s }, { u"ID_SUBJ_MANAGER_YES"_s, u"N"_s },
            { u"BUSSINESS_NAME"_s, u" "_s } });
}

void TdmProject::initContractFiltr()
{
    // ID_CAT is written as 2.0 because the column is a float in this table. PERSONAL and ID_AUTH
    // stay 0 after the clearing, so by default no condition on a person is sent.
    clearRecord(*mdFiltrContract);
    setValues(*mdFiltrContract,
        { { u"ID_CAT"_s, 2.0 }, { u"STATE"_s, u"A"_s }, { u"PERSON_NAME"_s, u" "_s },
            { u"ID_SUBJ_YES_AND"_s, u"A"_s }, { u"BUSSINESS_NAME"_s, u" "_s },
            { u"ID_SUBJ_OWNER_YES"_s, u"N"_s }, { u"ID_SUBJ_MANAGER_YES"_s, u"N"_s } });
    mdContractSubjList->clear();
}

std::unique_ptr<TFiltrList> TdmProject::ProjectListFiltr() const
{
    // The order of the conditions follows the order of these calls, beginning with the two of
    // listOf. Fields without a choice add nothing, while STATE and ID_SUBJ_YES_AND are sent every
    // time, whatever they hold.
    const platform::DataSet& r = *mdFiltrList;
    auto filter = listOf(u"1"_s);
    searchConditions(*filter, r);
    static const QStringList personal { u"ID_OWNER"_s, u"ID_CARRIER"_s, u"ID_MANAGER"_s, u"IN_PROJECT_TEAM"_s,
        u"CREATE_ID_AUTH"_s };
    // PERSONAL counts from 1 and picks the field, and the value sent is 0 in each case: 3 gives
    // ID_MANAGER = 0. With 0 or a number above 5 there is no condition, and the range test also
    // keeps at() within the list.
    if (const qint64 p = number(r, u"PERSONAL"_s); p >= 1 && p <= 5)
        equal(*filter, personal.at(p - 1), u"0"_s);
    equal(*filter, u"ID_SUBJ_YES_AND"_s, r.value(u"ID_SUBJ_YES_AND"_s).toString());
    roleConditions(*filter, r, mdProjectSubjList, true);
    equal(*filter, u"STATE"_s, r.value(u"STATE"_s).toString());
    // Choices 1 to 4 are fixed ranges, and from 5 up the user's own bounds apply, entered in
    // millions. Choice 2 sends 2000000 and 5000000; choice 5 with a minimum of 1.5 sends 1500000.
    // The test for 5 also keeps the index inside the four rows of the table. Both bounds are sent
    // even if one of them is 0.
    if (const qint64 costs = number(r, u"ID_COSTS"_s); costs > 0) {
        static const double bounds[][2] = { { 0, 2'000'000 }, { 2'000'000, 5'000'000 },
            { 5'000'000, 10'000'000 }, { 10'000'000, 20'000'000 } };
        const bool user = costs >= 5;
        const double low = user ? r.value(u"COSTS_MIN"_s).toDouble() * 1'000'000 : bounds[costs - 1][0];
        const double high = user ? r.value(u"COSTS_MAX"_s).toDouble() * 1'000'000 : bounds[costs - 1][1];
        equal(*filter, u"COSTS_MIN"_s, amountText(low));
        equal(*filter, u"COSTS_MAX"_s, amountText(high));
    }
    idAbove(*filter, r, u"ID_SUBJ"_s, 1);
    // ID_PLAN holds the id of the chosen node and PLAN_LEVEL tells which field it belongs to. Node
    // 37 at level 3 is sent as ID_GOAL = 37; at level 1 it would be ID_PLAN = 37.
    if (number(r, u"ID_PLAN"_s) > 0) {
        static const QStringList levels { u"ID_PLAN"_s, u"ID_DOMAIN"_s, u"ID_GOAL"_s, u"ID_ACTION"_s };
        const qint64 level = number(r, u"PLAN_LEVEL"_s);
        equal(*filter, level >= 1 && level <= 4 ? levels.at(level - 1) : QString(),
            QString::number(number(r, u"ID_PLAN"_s)));
    }
    idAbove(*filter, r, u"ID_PHASE"_s);
    // The comparison includes 0, unlike the ids above, because a root of the source tree is
    // recognised by its level and type and not by its number. No choice is marked by -1.
    if (number(r, u"ID_SRC"_s) >= 0)
        sourceCondition(
            *filter, number(r, u"ID_SRC"_s), number(r, u"SRC_LEVEL"_s), r.value(u"SRC_TYPE"_s).toString());
    return filter;
}

std::unique_ptr<TFiltrList> TdmProject::ProjectContractFiltr() const
{
    // Similar to the project filter but on its own record, with the contract number added and
    // without the cost, plan and source parts.
    const platform::DataSet& r = *mdFiltrContract;
    auto filter = listOf(u"2"_s);
    numberAndName(*filter, r);
    if (const QString num = trimmed(r, u"CONTRACT_NUM"_s); !num.isEmpty())
        equal(*filter, u"CONTRACT_NUM"_s, num);
    equal(*filter, u"STATE"_s, r.value(u"STATE"_s).toString());
    dateBound(*filter, r, u"START_DATE_FROM"_s);
    dateBound(*filter, r, u"START_DATE_TO"_s);
    idAbove(*filter, r, u"ID_PP_PROJ_VER_SUBJ"_s);
    static const QStringList personal { u"ID_OWNER"_s, u"ID_MANAGER"_s, u"CREATE_ID_AUTH"_s,
        u"IN_PROJECT_TEAM"_s };
    // The list is shorter than the one for projects and in another order: there is no carrier, so
    // 3 means CREATE_ID_AUTH here. A person picked in ID_AUTH is sent by id, so PERSONAL 2 with
    // ID_AUTH 57 gives ID_MANAGER = 57; without a person the value is 0.
    if (const qint64 p = number(r, u"PERSONAL"_s); p >= 1 && p <= 4) {
        const qint64 person = number(r, u"ID_AUTH"_s);
        equal(*filter, personal.at(p - 1), person != 0 ? QString::number(person) : u"0"_s);
    }
    equal(*filter, u"ID_SUBJ_YES_AND"_s, r.value(u"ID_SUBJ_YES_AND"_s).toString());
    // Without the carrier, because the contract filter table has no ID_SUBJ_CARRIER_YES column to
    // read.
    roleConditions(*filter, r, mdContractSubjList, false);
    idAbove(*filter, r, u"ID_SUBJ"_s, 1);
    return filter;
}

std::unique_ptr<TFiltrList> TdmProject::ProjectCostFiltr() const
{
    // The null stands for the missing unit list, so ID_SUBJ_YES is the one source of the
    // organisation. STATE is fixed to A since this record has no such field.
    const platform::DataSet& r = *mdFiltrCost;
    auto filter = listOf(u"1"_s);
    roleConditions(*filter, r, nullptr, true);
    equal(*filter, u"STATE"_s, u"A"_s);
    return filter;
}

void TdmProject::ProjectBudgFiltr(int iSekce, TFiltrList& main, TFiltrList& section) const
{
    const platform::DataSet& r = *mdFiltrBudg;
    // Adds the same two conditions as listOf, but into the list the caller supplies. `main` and
    // `section` are added to and not emptied, so the caller passes fresh ones.
    equal(main, u"ACTIVE"_s, u"0"_s);
    equal(main, u"ID_CAT"_s, u"1"_s);
    searchConditions(main, r);
    equal(main, u"ID_SUBJ_YES_AND"_s, r.value(u"ID_SUBJ_YES_AND"_s).toString());
    roleConditions(main, r, mdSubjBudg, true);
    equal(main, u"STATE"_s, u"A"_s);
    idAbove(main, r, u"ID_SUBJ"_s, 1);
    idAbove(main, r, u"ID_PHASE"_s);
    equal(main, u"SRC_AND"_s, r.value(u"SRC_AND"_s).toString());
    // The source of financing is placed in one of three ways. Without sections the record's own
    // source goes to `main`; with sections and iSekce 0 all their sources are joined in `main`;
    // with a section number `main` has no source and the condition goes to `section`.
    if (mdSekce->isEmpty()) {
        if (number(r, u"ID_SRC"_s) >= 0)
            sourceCondition(
                main, number(r, u"ID_SRC"_s), number(r, u"SRC_LEVEL"_s), r.value(u"SRC_TYPE"_s).toString());
    } else if (iSekce == 0) {
        QStringList types, donors, sources;
        for (int row = 0; row < mdSekce->recordCount(); ++row) {
            const qint64 level = mdSekce->value(row, u"SRC_LEVEL"_s).toLongLong();
            const QString type = mdSekce->value(row, u"SRC_TYPE"_s).toString();
            const QString field = QString::number(mdSekce->value(row, u"ID_FIELD"_s).toLongLong());
            if (level == 0 && type == u"roote"_s)
                types << u"'A'"_s;
            else if (level == 0 && type == u"rooti"_s)
                types << u"'N'"_s;
            else if (level == 1)
                donors << field;
            else if (level == 2)
                sources << field;
        }
        // A kind with no section is skipped, so no IN condition with an empty list is sent.
        for (const auto& [name, values] : { std::pair { u"SRC_TYPE_IN"_s, types },
                 std::pair { u"ID_DON_IN"_s, donors }, std::pair { u"ID_SRC_IN"_s, sources } })
            if (!values.join(u',').trimmed().isEmpty())
                main.AddField(TFiltrField::Condition(name, TOperator::opIn, values.join(u',')));
    }
    // Section numbers start at 1 and match the record numbers of mdSekce. Selecting the row moves
    // the table's current record and does not put it back, although the method is const. A number
    // beyond the last row leaves `section` empty.
    if (iSekce > 0 && iSekce <= mdSekce->recordCount()) {
        mdSekce->setRecNo(iSekce);
        sourceCondition(section, mdSekce->value(u"ID_FIELD"_s).toLongLong(),
            mdSekce->value(u"SRC_LEVEL"_s).toLongLong(), mdSekce->value(u"SRC_TYPE"_s).toString());
    }
}

void TdmProject::send(const TFiltrList& filter, const QString& store, const QString& logName)
{
    // The filter is remembered after setFiltr has returned, so if the call throws, m_sentFilters
    // still holds the previous one and export goes on matching what the server was last given. The
    // bracket is declared before the proxy because the proxy works on its channel and has to be
    // destroyed first.
    registers::guarded(m_app, this, logName, [&] {
        TConnectionBracket bracket(m_app);
        TdsnProjectClient proxy(bracket.channel());
        const wire::Json sent = TFiltrList::ToJSON(&filter);
        proxy.setFiltr(sent, store);
        m_sentFilters[store] = sent;
    });
}

std::unique_ptr<TFiltrList> TdmProject::shownFilter(
    const QString& store, std::unique_ptr<TFiltrList> panel) const
{
    // Before the first send there is nothing remembered and the panel's filter is used. Afterwards
    // the stored JSON is turned back into a filter and the panel's one is discarded: a state
    // changed in the panel but not yet sent does not affect the export.
    const auto sent = m_sentFilters.find(store);
    return sent == m_sentFilters.end() ? std::move(panel) : TFiltrList::FromJSON(sent->second);
}

void TdmProject::ProjectListSetFiltr()
{
    send(*ProjectListFiltr(), StoreProject, u"ProjectSetFiltr"_s);
}

void TdmProject::ProjectContractSetFiltr()
{
    send(*ProjectContractFiltr(), StoreContract, u"ContractSetFiltr"_s);
}

void TdmProject::ProjectCostSetFiltr()
{
    send(*ProjectCostFiltr(), StoreCost, u"ProjectCostSetFiltr"_s);
}

void TdmProject::ProjectBudgSetFiltr(int iSekce)
{
    // Does not go through send(), because up to two filters have to be sent over one connection
    // and neither is kept in m_sentFilters. Both are built before the connection is opened.
    TFiltrList main;
    TFiltrList section;
    ProjectBudgFiltr(iSekce, main, section);
    registers::guarded(m_app, this, u"ProjectBudgSetFiltr"_s, [&] {
        TConnectionBracket bracket(m_app);
        TdsnProjectClient proxy(bracket.channel());
        proxy.setFiltr(TFiltrList::ToJSON(&main), StoreBudg);
        // The name must be put together exactly as in LoadProjectBudg, which passes it to the
        // server as the second store. For section 3 that is PROJECT_BUDG_3.
        if (!mdSekce->isEmpty() && iSekce > 0)
            proxy.setFiltr(TFiltrList::ToJSON(&section), StoreBudg + u'_' + QString::number(iSekce));
    });
}

void TdmProject::initModule()
{
    registers::guarded(m_app, this, u"initModule"_s, [&] {
        // Stays open for the whole start-up. The methods called below open brackets of their own
        // inside this one.
        TConnectionBracket bracket(m_app);
        TSortList order;
        order.AddField(u"ID"_s, TSorting::srtDescending);
        // Filters and orders have to be sent here because the declarations set resetOnOpen to
        // false, so opening a list does not do it. Both lists start with the highest ID first.
        ProjectListSetFiltr();
        ProjectContractSetFiltr();
        for (const QString& store : { StoreProject, StoreContract }) {
            TdsnProjectClient proxy(bracket.channel());
            proxy.setOrder(TSortList::ToJSON(&order), store);
        }
        // The code lists that the panels choose from are loaded here, provided the dictionary
        // module exists; without it the rest of the start-up still runs.
        if (dmDictionary) {
            dmDictionary->loadOrganizations();
            dmDictionary->loadProjectPlaces();
            dmDictionary->loadProjectTenab();
            dmDictionary->loadProjectRatio();
            dmDictionary->loadProjectIPR();
            dmDictionary->loadStrategicPlan();
            dmDictionary->loadFinancialDonatorAndSource();
        }
        // Puts the panel records and their unit lists back to the defaults. The filters already
        // sent stay as they are, on the server and in m_sentFilters.
        initListFiltr();
        initContractFiltr();
    });
}

void TdmProject::LoadProjectVer(const platform::DataSet& list)
{
    // Emptied before anything else, so that neither an empty list nor a failed call leaves the
    // versions of the previously selected project on view.
    mdProjectVer->clear();
    if (list.isEmpty())
        return;
    registers::guarded(m_app, this, u"loadProjectVer"_s, [&] {
        TConnectionBracket bracket(m_app);
        TdsnProjectClient proxy(bracket.channel());
        // Asks by the project's ID from the current row of `list`, which brings its versions.
        // LoadProjectActions uses ID_VER instead, because actions are read for one version.
        mdProjectVer->appendFrom(proxy.getResultVer(list.value(u"ID"_s).toLongLong()));
    });
}

void TdmProject::LoadProjectActions(const platform::DataSet& list)
{
    // Cleared first for the same reason as the versions: with no row selected the table has to end
    // up empty.
    mdProjectAction->clear();
    if (list.isEmpty())
        return;
    registers::guarded(m_app, this, u"loadProjectActions"_s, [&] {
        TConnectionBracket bracket(m_app);
        TdsnProjectActionClient proxy(bracket.channel());
        TFiltrList filter;
        equal(filter, u"ID_VER"_s, QString::number(list.value(u"ID_VER"_s).toLongLong()));
        // Actions are fetched in two steps, the filter first and then the rows from the same
        // store. Swapping them would return the rows of the filter sent before. The name
        // StoreActions is shared by successive calls, so each one replaces the last filter.
        proxy.setFiltr(TFiltrList::ToJSON(&filter), StoreActions);
        mdProjectAction->appendFrom(proxy.getResult(StoreActions));
    });
}

void TdmProject::load(platform::DataSet& target, const QString& logName, const std::function<void()>& before,
    const std::function<platform::ResultTable(TdsnProjectClient&)>& call)
{
    // The table stays empty after a failure: it was emptied first.
    target.clear();
    // `before` sends the filters while the bracket is already open and ahead of `call`, which
    // reads by them. It may be an empty function, as for LoadProjectSource, where the id is the
    // whole query.
    registers::guarded(m_app, this, logName, [&] {
        TConnectionBracket bracket(m_app);
        if (before)
            before();
        TdsnProjectClient proxy(bracket.channel());
        target.appendFrom(call(proxy));
    });
}

void TdmProject::LoadProjectBudg(qint64 BudgYear, int Sekce)
{
    // Sekce 0 or less means the whole report, and the second store name is then empty. For section
    // 2 it is PROJECT_BUDG_2, the name under which ProjectBudgSetFiltr has just sent the section's
    // filter.
    const QString sub = Sekce <= 0 ? QString() : StoreBudg + u'_' + QString::number(Sekce);
    load(
        *mdGetProjectListFin, u"LoadProjectBudg"_s, [&] { ProjectBudgSetFiltr(Sekce); },
        [&](TdsnProjectClient& proxy) { return proxy.getProjectListBudg(BudgYear, StoreBudg, sub); });
}

void TdmProject::LoadProjectCost(qint64 CostYear)
{
    // The year goes as an argument next to the store name, so changing it does not alter the
    // filter; the filter is nevertheless sent again on each load, so the report follows the
    // present panel.
    load(
        *mdGetProjectListCost, u"LoadProjectCost"_s, [&] { ProjectCostSetFiltr(); },
        [&](TdsnProjectClient& proxy) { return proxy.getProjectListCost(CostYear, StoreCost); });
}

void TdmProject::LoadProjectSource(qint64 ID)
{
    // Needs no filter and no store: the sources are asked for directly by the ID given, and the
    // earlier rows are replaced.
    load(*mdGetProjectSources, u"LoadProjectSource"_s, {},
        [&](TdsnProjectClient& proxy) { return proxy.getProjectSources(ID); });
}
