#include "appserver/access/ProjectRights.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/Methods.h"

#include <QDate>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// One kind of accounting document: its module, table and columns. The overview reads the same
// tables; where a kind names a value differently, `agend`, `date`, `debit`, `credit` and `cost`
// say which of its columns stands for it (an SQL expression over the kind's table).
struct EcoKind {
    const char* code; // Con; the module is TdsnProjectEcoCon, the overview shows CON
    const char* voucherType;
    std::vector<Column> columns; // between ID, ID_PROJ and STATE
    bool hashMarksImport = false; // HASH_MD5 rather than ID_DOC marks an imported row
    const char* agend = "AGEND_NUMBER";
    const char* date = "NULL";
    const char* debit = "COST";
    const char* credit = "NULL";
    const char* cost = "COST";
    // Columns the card lets the user leave empty; every other column of the record needs a value.
    std::vector<const char*> optional = { "POL_UZ" };
};

Column t(const char* name, int size)
{
    return text(QLatin1String(name), size);
}
Column d(const char* name)
{
    return date(QLatin1String(name));
}
Column a(const char* name)
{
    return money(QLatin1String(name));
}

// The budget classification, in the order every kind but the assets carries it.
std::vector<Column> classified(std::vector<Column> before, std::vector<Column> after)
{
    before.insert(before.end(),
        { integer(u"DOC_YEAR"_s), t("POL_PAR", 12), t("POL_POL", 12), t("POL_ORJ", 16), t("POL_UZ", 16) });
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

std::vector<Column> voucher(const char* firstDate)
{
    return classified({ t("ORG", 13), t("AGEND_NUMBER", 64), t("DOC_TYPE", 50), t("DESCRIPTION", 2000),
                          d(firstDate), d("DUE_DATE"), t("ICO", 25), t("CONTRACTOR_NAME", 500),
                          t("BANK_NUMBER", 30), t("BANK_CODE", 10) },
        { a("COST_COVER"), a("COST") });
}

std::vector<Column> transfer()
{
    return classified({ t("ORG", 13), t("AGEND_NUMBER", 64), t("DOC_TYPE", 50), t("DESCRIPTION", 2000),
                          d("MAKE_DATE"), d("DUE_DATE"), t("BANK_NUMBER_IN", 30), t("BANK_NUMBER_OUT", 30),
                          t("BANK_CODE_IN", 10), t("BANK_CODE_OUT", 10) },
        { a("COST_COVER"), a("COST") });
}

std::vector<Column> contract(std::vector<Column> dates)
{
    std::vector<Column> head
        = { t("ORG", 13), t("AGEND_NUMBER", 64), t("ORG_NUMBER", 50), t("DESCRIPTION", 2000) };
    head.insert(head.end(), dates.begin(), dates.end());
    head.insert(head.end(), { t("ICO", 25), t("CONTRACTOR_NAME", 500) });
    return classified(head, { a("COST_COVER"), a("COST") });
}

const std::vector<EcoKind>& kinds()
{
    static const std::vector<EcoKind> list = [] {
        std::vector<EcoKind> k;
        k.push_back({ "Con", "Smlouva", contract({ d("CONTRACT_DATE") }) });
        k.back().date = "CONTRACT_DATE";
        k.push_back({ "Ord", "Objednávka", contract({ d("MAKE_DATE"), d("SUPPLY_DATE") }) });
        k.back().date = "MAKE_DATE";
        k.push_back({ "Bil", "Faktura", voucher("DELIVER_DATE") });
        k.back().date = "DELIVER_DATE";
        k.push_back({ "Tdi", "Převodní poukaz příjmový", transfer() });
        k.push_back({ "Tdo", "Převodní poukaz výdajový", transfer() });
        k.push_back({ "Din", "Příjmový poukaz", voucher("MAKE_DATE") });
        k.push_back({ "Dou", "Výdajový poukaz", voucher("MAKE_DATE") });
        for (EcoKind& income : k) {
            if (income.date == std::string_view("NULL"))
                income.date = "MAKE_DATE";
            if (income.code == std::string_view("Tdi") || income.code == std::string_view("Din")) {
                income.debit = "NULL";
                income.credit = "COST";
            }
        }
        k.push_back({ "Dab", "Účetní deník",
            classified({ t("ORG", 13), t("DESCRIPTION", 2000), t("DOC_NUMBER", 64), t("BANK_NUMBER", 30),
                           t("BANK_CODE", 10) },
                { a("COST_IN"), a("COST_OUT"), a("COST"), d("DUE_DATE") }),
            true, "DOC_NUMBER", "DUE_DATE", "COST_IN", "COST_OUT" });
        // The record names the document number AgentNumber.
        k.push_back({ "Trd", "Přeúčtovací doklad",
            { t("ORG", 13), fromField(t("AGEND_NUMBER", 64), u"AgentNumber"_s), t("DOC_NUMBER", 64),
                t("DOC_TYPE", 50), t("DOC_STATE", 100), t("DESCRIPTION", 2000), integer(u"DOC_YEAR"_s),
                integer(u"DOC_MONTH"_s), integer(u"DOC_DAY"_s), t("POL_PAR", 12), t("POL_POL", 12),
                t("POL_ORJ", 16), t("POL_UZ", 16), a("COST_IN"), a("COST_OUT"), a("COST") },
            false, "AGEND_NUMBER", "printf('%04d-%02d-%02d 00:00:00.000', DOC_YEAR, DOC_MONTH, DOC_DAY)",
            "COST_IN", "COST_OUT" });
        k.back().optional = { "POL_UZ", "COST" };
        // The record's names of the four amounts differ from their columns; the analysis is dated
        // by the start of its budget year.
        k.push_back({ "Bud", "Rozbor krytí rozpočtu",
            classified({ t("ORG", 13), t("DESCRIPTION", 2000) },
                { fromField(a("COST_REVIS"), u"CostRevised"_s),
                    fromField(a("COST_RESERV"), u"CostReserverd"_s),
                    fromField(a("COST_PUMP"), u"CostPumped"_s),
                    fromField(a("COST_BALANCE"), u"CostBalanced"_s) }),
            true, "NULL", "printf('%04d-01-01 00:00:00.000', DOC_YEAR)", "COST_PUMP", "NULL", "COST_REVIS" });
        k.back().optional = { "POL_UZ", "COST_RESERV", "COST_PUMP" };
        k.push_back({ "Ass", "Majetek",
            { t("ORG", 13), t("INV_NUMBER", 50), t("SERIAL_NUMBER", 50), t("ASSET_TYPE", 10), t("NAME", 2000),
                t("TECH_NAME", 2000), d("OBTAIN_DATE"), d("INSERTION_DATE"), a("COST_ACCOUNT"),
                a("COST_UNIT"), t("POL_ORJ", 16), t("POL_BUILD", 200), t("DOC_NUMBER", 64), a("COST"),
                t("INVOICED", 10), t("DESCRIPTION", 2000), t("MOVEMENT_CODE", 20), t("MOVEMENT_NAME", 200),
                d("RECORD_DATE"), t("ACCOUNT_DATE", 10), t("ASSET_CLASS", 100) },
            false, "INV_NUMBER", "RECORD_DATE" });
        return k;
    }();
    return list;
}

// CON, ORD, ...: the kind in the import queue and the overview.
QString queueCode(const EcoKind& k)
{
    return QString::fromLatin1(k.code).toUpper();
}

QString moduleName(const EcoKind& k)
{
    return u"TdsnProjectEco"_s + QLatin1String(k.code);
}

QString tableName(const EcoKind& k)
{
    return u"PP_PROJ_ECO_"_s + queueCode(k);
}

const QString economyViewRight = u"Role_Project_Economy_View"_s;
const QString economyImportTable = u"PP_PROJ_ECO_IMPORT"_s;

// A project's documents follow the edit right on its active version (creator, editor, project
// administrator; the version open to changes). The server keeps no project team, so membership
// of the team is this right as well.
void requireDocumentsEdit(QSqlDatabase& db, const UserIdentity& user, qint64 project)
{
    requireProjectEdit(db, user, activeVersionOf(db, project));
}

// A project's documents are read, besides the view right, by who may edit the project.
QString projectRows(const UserIdentity& user, QVariantList& binds)
{
    return projectRightOfProjectSql(u"t.ID_PROJ"_s, user, binds);
}

// Who may write a row: the right on its project as the row was; an imported row is never edited.
std::function<void(QSqlDatabase&, const WriteRequest&)> rowRightBefore(const EcoKind& k)
{
    const QString table = tableName(k);
    const QString imported
        = k.hashMarksImport ? u"TRIM(COALESCE(HASH_MD5, '')) <> ''"_s : u"COALESCE(ID_DOC, 0) <> 0"_s;
    return [table, imported](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind == WriteKind::Add)
            return;
        requireDocumentsEdit(db, w.user,
            scalar(db, u"SELECT ID_PROJ FROM %1 WHERE ID = ?"_s.arg(table), { w.id }).toLongLong());
        if (w.kind == WriteKind::Update
            && scalar(db, u"SELECT 1 FROM %1 WHERE ID = ? AND %2"_s.arg(table, imported), { w.id }).isValid())
            throw badRequest(u"doklad načtený z ekonomického systému nelze měnit."_s);
    };
}

// The right on the project the row now belongs to, what the card requires before it saves, and a
// re-booking's date in the calendar.
std::function<void(QSqlDatabase&, const WriteRequest&)> rowRulesAfter(const EcoKind& k)
{
    const QString table = tableName(k);
    const bool calendar = k.code == std::string_view("Trd");
    // The first column the card requires that holds no value: blank text, no date, a number of 0 or less.
    QStringList empty;
    for (const Column& c : k.columns) {
        if (std::find(k.optional.begin(), k.optional.end(), c.name.toStdString()) != k.optional.end())
            continue;
        const QString when = c.type == ColumnType::Text ? u"TRIM(COALESCE(%1, '')) = ''"_s
            : c.type == ColumnType::Date                ? u"COALESCE(%1, '') < '1899-12-31'"_s
                                                        : u"COALESCE(%1, 0) <= 0"_s;
        empty << u"WHEN %1 THEN '%2'"_s.arg(when.arg(c.name), c.name);
    }
    const QString firstEmpty
        = u"SELECT CASE %1 END FROM %2 WHERE ID = ?"_s.arg(empty.join(QLatin1Char(' ')), table);
    return [table, calendar, firstEmpty](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind != WriteKind::Add && w.kind != WriteKind::Update)
            return;
        const qint64 id = w.id;
        requireDocumentsEdit(
            db, w.user, scalar(db, u"SELECT ID_PROJ FROM %1 WHERE ID = ?"_s.arg(table), { id }).toLongLong());
        if (const QVariant column = scalar(db, firstEmpty, { id }); !column.isNull() && column.isValid())
            throw badRequest(u"%1 musí být vyplněno."_s.arg(column.toString()));
        if (!calendar)
            return;
        QSqlQuery q
            = run(db, u"SELECT DOC_YEAR, DOC_MONTH, DOC_DAY FROM %1 WHERE ID = ?"_s.arg(table), { id });
        q.next();
        if (!QDate(q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt()).isValid())
            throw badRequest(u"den %1. %2. %3 v kalendáři není."_s.arg(
                q.value(2).toString(), q.value(1).toString(), q.value(0).toString()));
    };
}

Module kindModule(const EcoKind& k)
{
    Module m;
    m.name = moduleName(k);
    m.table = tableName(k);
    m.columns = { idColumn(), id(u"ID_PROJ"_s) };
    m.columns.insert(m.columns.end(), k.columns.begin(), k.columns.end());
    // Import marks and the state are the server's, never a record's.
    m.columns.push_back(k.hashMarksImport ? serverKept(t("HASH_MD5", 32)) : serverKept(id(u"ID_DOC"_s)));
    if (k.hashMarksImport)
        m.lookupColumns = { u"HASH_MD5"_s }; // the import's "already there" test
    m.columns.push_back(stateColumn());
    const auto audit = auditColumns();
    m.columns.insert(m.columns.end(), audit.begin(), audit.end());
    m.joined = auditNames();
    m.rightsRead = { economyViewRight };
    m.readScope = projectRows;
    // Written, as the card offers it, by who holds the economy's edit right; the project decides
    // the rest.
    m.rightNew = m.rightEdit = m.rightDelete = { u"Role_Project_Economy_Edit"_s };
    m.editsActiveOnly = true;
    m.beforeWrite = rowRightBefore(k);
    m.afterWrite = rowRulesAfter(k);
    return m;
}

// All kinds in one list: the same columns from every table, NULL where a kind has none.
Module overview()
{
    Module m;
    m.name = u"TdsnProjectEcoAll"_s;
    m.table = u"PP_PROJ_ECO_ALL"_s;
    m.columns = { text(u"VOUCHER_SHORTCUT"_s, 8), idColumn(), text(u"VOUCHER_TYPE"_s, 60), id(u"ID_PROJ"_s),
        text(u"AGEND_NUMBER"_s, 130), date(u"EFFECTIVE_DATE"_s), integer(u"DOC_YEAR"_s),
        text(u"POL_PAR"_s, 22), text(u"POL_POL"_s, 22), text(u"POL_ORJ"_s, 22), text(u"POL_UZ"_s, 22),
        money(u"DEBITOR"_s), money(u"CREDITOR"_s), money(u"COST"_s) };
    const auto audit = auditColumns();
    m.columns.insert(m.columns.end(), audit.begin(), audit.end());
    m.columns.push_back(stateColumn());
    m.joined = auditNames();
    QStringList selects;
    for (const EcoKind& k : kinds()) {
        const Module kind = kindModule(k);
        QStringList values;
        for (const Column& c : m.columns) {
            const QString own = c.name == QLatin1String("VOUCHER_SHORTCUT") ? u"'%1'"_s.arg(queueCode(k))
                : c.name == QLatin1String("VOUCHER_TYPE")   ? u"'%1'"_s.arg(QString::fromUtf8(k.voucherType))
                : c.name == QLatin1String("AGEND_NUMBER")   ? QLatin1String(k.agend)
                : c.name == QLatin1String("EFFECTIVE_DATE") ? QLatin1String(k.date)
                : c.name == QLatin1String("DEBITOR")        ? QLatin1String(k.debit)
                : c.name == QLatin1String("CREDITOR")       ? QLatin1String(k.credit)
                : c.name == QLatin1String("COST")           ? QLatin1String(k.cost)
                : kind.hasColumn(c.name)                    ? c.name
                                                            : u"NULL"_s;
            values << own + u" AS "_s + c.name;
        }
        selects << u"SELECT %1 FROM %2"_s.arg(values.join(u", "_s), kind.table);
    }
    m.viewSql = selects.join(u" UNION ALL "_s);
    m.order = u"t.EFFECTIVE_DATE, t.VOUCHER_SHORTCUT"_s;
    m.writable = false;
    m.rightsRead = { economyViewRight };
    m.readScope = projectRows;
    return m;
}

void declareEconomy(Catalogue& c)
{
    // The kinds share one id space, so the overview keys its rows by the documents' own ids.
    qint64 idsAbove = 0;
    for (const EcoKind& k : kinds()) {
        Module m = kindModule(k);
        m.idsAbove = idsAbove;
        idsAbove += 1'000'000'000'000;
        c.add(std::move(m));
    }
    c.add(overview());
    Module imports;
    imports.name = economyImportTable;
    imports.table = economyImportTable;
    imports.methods = false;
    imports.columns
        = { idColumn(), id(u"ID_PROJ"_s), text(u"DOC_TYPE"_s, 3), date(u"IMPORT_TIME"_s), id(u"ID_AUTH"_s) };
    c.add(imports);
}

// The import methods and the last import are the simulated accounting system's
// (EconomyImport.cpp).
const AreaRegistration economyRegistration({ declareEconomy, nullptr });

} // namespace

} // namespace appserver
