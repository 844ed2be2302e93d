/*
 * Sends a whole budget version out as one flat table and takes an edited copy back as the
 * version's new content. A read joins source lines, yearly items and coverage lines into rows. A
 * save unpacks the column-wise table into FlatRow values before the write starts, then checks the
 * rows and reconciles the stored ones inside one write. saveRows leans on checkRows having passed,
 * because it looks up stored lines by the ids the rows carry. It settles source lines, then items,
 * then coverage lines, since each level needs the ids of the one above, and only then deletes
 * leftovers and sums the amounts.
 */
#include "appserver/modules/BudgetRules.h"
#include "appserver/store/Audit.h"
#include "appserver/store/ListQuery.h"
#include "appserver/store/ServerConfig.h"
#include "appserver/store/Storage.h"
#include "appserver/store/Values.h"
#include "appserver/wire/Methods.h"

#include <QSqlQuery>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <tuple>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// The flat table of a budget version, column for column as the table view copies it. Besides one
// row per coverage line it holds a row for each item without coverage lines and for each source
// line without items, so that a save of the table as read keeps them.
const std::vector<TableColumn>& flatColumns()
{
    // The order must match the SELECT list of flatTable position by position, as the values are
    // not matched by name there. ID_SRC is the budget's own source line (s.ID), while ID_FS_SRC is
    // the financial source that line points to (s.ID_SRC).
    static const std::vector<TableColumn> columns = {
        { u"ID"_s, ColumnType::Id, 0 },
        { u"ID_POL"_s, ColumnType::Id, 0 },
        { u"COVER_ORJ"_s, ColumnType::Text, 10 },
        { u"COVER_PAR"_s, ColumnType::Text, 10 },
        { u"COVER_POL"_s, ColumnType::Text, 10 },
        { u"COST_REQ"_s, ColumnType::Number, 0 },
        { u"COST_ACC"_s, ColumnType::Number, 0 },
        { u"COST_PUMP"_s, ColumnType::Number, 0 },
        { u"COST_CARE"_s, ColumnType::Number, 0 },
        { u"STATE"_s, ColumnType::Flag, 1 },
        { u"CALC_YES"_s, ColumnType::Flag, 1 },
        { u"ID_SRC"_s, ColumnType::Id, 0 },
        { u"STATE_POL"_s, ColumnType::Flag, 1 },
        { u"POL_YEAR"_s, ColumnType::Integer, 0 },
        { u"ID_BUDG"_s, ColumnType::Id, 0 },
        { u"STATE_SRC"_s, ColumnType::Flag, 1 },
        { u"ID_VER"_s, ColumnType::Id, 0 },
        { u"STATE_BUDG"_s, ColumnType::Flag, 1 },
        { u"BUDG_CALC_YES"_s, ColumnType::Flag, 1 },
        { u"BUDG_YEAR"_s, ColumnType::Integer, 0 },
        { u"ID_ACTION"_s, ColumnType::Id, 0 },
        { u"ID_FS_SRC"_s, ColumnType::Id, 0 },
        { u"ID_FS_DON"_s, ColumnType::Id, 0 },
        { u"EXTERNAL_SRC"_s, ColumnType::Flag, 1 },
        { u"ID_CAT"_s, ColumnType::Id, 0 },
        { u"ID_PHASE"_s, ColumnType::Id, 0 },
        { u"BUDG_VERSION"_s, ColumnType::Integer, 0 },
    };
    return columns;
}

// Builds the table from three queries that exclude each other, so nothing appears twice. A source
// line with two items, one holding three coverage lines and the other none, gives 3 + 1 + 0 = 4
// rows; a source line without items gives one row from the last query.
TableAnswer flatTable(QSqlDatabase& db, qint64 budget)
{
    // c: the coverage line or nothing, i: the item or nothing; the rest from the source line up.
    // Nothing is joined by a key no row has (ids start at 1): a join ON 0 reads the whole table.
    const QString select
        = u"SELECT COALESCE(c.ID, 0), COALESCE(i.ID, 0), COALESCE(c.COVER_ORJ, ''), "
          "COALESCE(c.COVER_PAR, ''), COALESCE(c.COVER_POL, ''), COALESCE(c.COST_REQ, 0), "
          "COALESCE(c.COST_ACC, 0), COALESCE(c.COST_PUMP, 0), COALESCE(c.COST_CARE, 0), "
          "COALESCE(c.STATE, 'A'), COALESCE(c.CALC_YES, 'N'), s.ID, COALESCE(i.STATE, 'A'), "
          "COALESCE(i.POL_YEAR, 0), b.ID, s.STATE, b.ID_VER, b.STATE, COALESCE(b.CALC_YES, 'N'), "
          "b.BUDG_YEAR, COALESCE(c.ID_ACTION, 0), s.ID_SRC, f.ID_DON, f.EXTERNAL_SRC, s.ID_CAT, "
          "s.ID_PHASE, b.VERSION "_s;
    // The left join keeps a source line in the table even when its financial source is not found;
    // donor and type are then NULL.
    const QString from
        = u"FROM PP_BILL b JOIN PP_BILL_SRC s ON s.ID_BUDG = b.ID LEFT JOIN FS_SRC f ON f.ID = s.ID_SRC "_s;
    // The joins ON -1 match no row and only supply the aliases c and i, so that one SELECT list
    // serves all three parts and COALESCE fills in the defaults. The sort goes by position in that
    // list: category, donor, financial source, its type, year, coverage id. Moving a column in the
    // list changes the sort too. The budget is bound once for each part.
    QSqlQuery q = run(db,
        select + from
            + u"JOIN PP_BILL_POL i ON i.ID_SRC = s.ID JOIN PP_BILL_COV c ON c.ID_POL = i.ID WHERE b.ID = ? "
              "UNION ALL "_s
            + select + from
            + u"JOIN PP_BILL_POL i ON i.ID_SRC = s.ID LEFT JOIN PP_BILL_COV c ON c.ID = -1 WHERE b.ID = ? "
              u"AND NOT "
              u"EXISTS "
              "(SELECT 1 FROM PP_BILL_COV x WHERE x.ID_POL = i.ID) "
              "UNION ALL "_s
            + select + from
            + u"LEFT JOIN PP_BILL_POL i ON i.ID = -1 LEFT JOIN PP_BILL_COV c ON c.ID = -1 WHERE b.ID = ? AND "
              u"NOT EXISTS "
              "(SELECT 1 FROM PP_BILL_POL x WHERE x.ID_SRC = s.ID) "
              "ORDER BY 25, 23, 22, 24, 14, 1"_s,
        { budget, budget, budget });
    return tableAnswer(flatColumns(), q);
}

// One row of the table as sent, read by column name.
struct FlatRow {
    // Error messages name this number, so the row at index 0 is reported as row 1.
    int number = 0; // 1-based, as the table view counts its rows
    qint64 id = 0, item = 0, sourceLine = 0, budget = 0;
    // source is the financial source (ID_FS_SRC); sourceLine above is the budget's stored line
    // (ID_SRC), 0 for a new row. The two are ids of different tables.
    qint64 category = 0, donor = 0, source = 0, phase = 0, action = 0;
    qint64 year = 0;
    QString orj, paragraph, pol, calcYes;
    double required = 0, carried = 0;
    std::optional<ServerError> unreadable; // a value that does not fit its column

    // A row that holds nothing but its source line (and year): it stands for no coverage line.
    bool empty() const
    {
        // Such a row still has an effect on a save: with a year it keeps or creates that year's
        // item, without one it keeps only the source line. A new row that is empty gets no
        // coverage line.
        return required <= 0 && carried <= 0 && calcYes != QLatin1String("A") && orj.trimmed().isEmpty()
            && paragraph.trimmed().isEmpty() && pol.trimmed().isEmpty() && action <= 0;
    }
};

// Only builds the error; the caller throws it or keeps it for later.
ServerError rowError(int row, const QString& column, const QString& text)
{
    // Column and text go in through one arg call, so a percent sign inside the column name is not
    // taken for a placeholder. Row 3 with a bad year reads "Řádek 3 (Rok): Neplatné číslo."
    return badRequest(u"Řádek %1 (%2): %3"_s.arg(row).arg(column, text));
}

// The table in the wire's column-major form, read by column name; a value that does not fit its
// column names its row.
std::vector<FlatRow> readBudgetRows(const nlohmann::json& table, int maxRows)
{
    // A fault in the table's shape is thrown at once, as no row could be named for it. A fault in
    // a single value is stored in its row instead.
    if (!table.is_object() || !table.contains("table") || !table["table"].is_array())
        throw badRequest(u"Tabulka rozpočtu nemá tvar tabulky."_s);
    // Holds pointers into the table passed in, so they are good only during this call. The
    // returned rows own copies of their values.
    std::map<QString, const nlohmann::json*> columns;
    size_t count = 0;
    bool first = true;
    for (const auto& descriptor : table["table"]) {
        if (!descriptor.is_array() || descriptor.empty() || !descriptor[0].is_string())
            throw badRequest(u"Tabulka rozpočtu má chybný popis sloupce."_s);
        const std::string name = descriptor[0].get<std::string>();
        if (!table.contains(name) || !table[name].is_array())
            throw badRequest(
                u"Tabulce rozpočtu chybí hodnoty sloupce %1."_s.arg(QString::fromStdString(name)));
        // Equal lengths are what lets the row loop below index each column with the same r without
        // a bounds check.
        if (!first && table[name].size() != count)
            throw badRequest(u"Sloupce tabulky rozpočtu mají různý počet řádků."_s);
        count = table[name].size();
        first = false;
        // One save is one write transaction, which every other write waits for.
        if (count > size_t(maxRows))
            throw badRequest(
                u"Tabulka rozpočtu má %1 řádků, jedno uložení jich smí mít nejvýše %2."_s.arg(count).arg(
                    maxRows));
        // Names are stored in upper case, so a column is found whatever the case it was sent in.
        // The lookups below must therefore use upper case names.
        columns[QString::fromStdString(name).toUpper()] = &table[name];
    }
    // A missing optional column gives nullptr, which number() reads as 0 in each row. text() has
    // no such guard, so the columns it reads must be required ones.
    auto column = [&](const char* name, bool required) -> const nlohmann::json* {
        const auto it = columns.find(QLatin1String(name));
        if (it == columns.end() && required)
            throw badRequest(u"Tabulce rozpočtu chybí sloupec %1."_s.arg(QLatin1String(name)));
        return it == columns.end() ? nullptr : it->second;
    };
    // The id columns may be absent, and then the rows count as new. Without ID, for example, no
    // row claims a stored coverage line, so a save inserts fresh lines and deletes the stored
    // ones. COST_ACC and COST_PUMP are not read at all: a save does not take them from the table.
    const auto *id = column("ID", false), *item = column("ID_POL", false),
               *sourceLine = column("ID_SRC", false), *budget = column("ID_BUDG", false),
               *category = column("ID_CAT", true), *donor = column("ID_FS_DON", true),
               *source = column("ID_FS_SRC", true), *phase = column("ID_PHASE", true),
               *year = column("POL_YEAR", true), *calcYes = column("CALC_YES", true),
               *orj = column("COVER_ORJ", true), *pol = column("COVER_POL", true),
               *paragraph = column("COVER_PAR", true), *required = column("COST_REQ", true),
               *carried = column("COST_CARE", true), *action = column("ID_ACTION", false);
    std::vector<FlatRow> rows;
    for (size_t r = 0; r < count; ++r) {
        FlatRow row;
        row.number = int(r) + 1;
        auto number = [&](const nlohmann::json* c, const char* name, bool whole) -> double {
            if (!c || (*c)[r].is_null())
                return 0;
            const nlohmann::json& v = (*c)[r];
            // Anything that is not a JSON number, such as the string "12", becomes NaN here and
            // fails the finite test below with the same message as a number out of range.
            const double d = v.is_number() ? v.get<double>() : std::nan("");
            if (!std::isfinite(d) || std::abs(d) >= AmountLimit || (whole && d != std::floor(d)))
                throw rowError(row.number, QString::fromUtf8(name),
                    whole ? u"Neplatné číslo."_s : u"Neplatná částka."_s);
            return d;
        };
        auto text = [&](const nlohmann::json* c, const char* name) {
            const nlohmann::json& v = (*c)[r];
            if (v.is_null())
                return QString();
            if (!v.is_string())
                throw rowError(row.number, QString::fromUtf8(name), u"Neplatný text."_s);
            const QString t = QString::fromStdString(v.get<std::string>());
            // The same width as the three COVER_ columns have in flatColumns.
            if (t.size() > 10)
                throw rowError(row.number, QString::fromUtf8(name), u"Nejvýše 10 znaků."_s);
            return t;
        };
        try {
            row.id = qint64(number(id, "ID", true));
            row.item = qint64(number(item, "ID_POL", true));
            row.sourceLine = qint64(number(sourceLine, "ID_SRC", true));
            row.budget = qint64(number(budget, "ID_BUDG", true));
            row.category = qint64(number(category, "Kategorie", true));
            row.donor = qint64(number(donor, "Donátor", true));
            row.source = qint64(number(source, "Zdroj", true));
            row.phase = qint64(number(phase, "Fáze", true));
            row.year = qint64(number(year, "Rok", true));
            row.action = qint64(number(action, "Akce", true));
            // Only "A" counts as yes; null and other texts become "N", so the stored flag has just
            // two values.
            row.calcYes = text(calcYes, "KR") == QLatin1String("A") ? u"A"_s : u"N"_s;
            row.orj = text(orj, "ORJ");
            row.pol = text(pol, "Položka");
            row.paragraph = text(paragraph, "Paragraf");
            // Amounts are rounded to two decimals before they are compared or stored: 12.346
            // becomes 1235 / 100 = 12.35.
            row.required = std::round(number(required, "Částka", false) * 100.0) / 100.0;
            row.carried = std::round(number(carried, "Převod", false) * 100.0) / 100.0;
        } catch (const ServerError& e) {
            // Told when the checks reach the row, so the first bad row is the one named.
            row.unreadable = e;
        }
        rows.push_back(row);
    }
    return rows;
}

// The checks of the table view, then what only the server knows: the code lists, the donor's
// sources, the phases of the source's type, the version's actions, the rows' own lines.
void checkRows(QSqlDatabase& db, qint64 budget, qint64 versionId, const std::vector<FlatRow>& rows)
{
    // A query that finds no row gives an invalid value, so validity alone answers the question.
    const auto exists
        = [&](const QString& sql, const QVariantList& binds) { return scalar(db, sql, binds).isValid(); };
    // Coverage ids seen so far in the table.
    std::set<qint64> lines;
    for (const FlatRow& r : rows) {
        if (r.unreadable)
            throw *r.unreadable;
        const QString required = u"Povinná hodnota"_s;
        if (r.category <= 0)
            throw rowError(r.number, u"Kategorie"_s, required);
        if (r.donor <= 0)
            throw rowError(r.number, u"Donátor"_s, required);
        if (r.source <= 0)
            throw rowError(r.number, u"Zdroj"_s, required);
        if (r.phase <= 0)
            throw rowError(r.number, u"Fáze"_s, required);
        // Only a row that holds nothing else may go without a year, since a coverage line hangs on
        // an item and items are kept by year.
        if (r.year <= 0 && !r.empty())
            throw rowError(r.number, u"Rok"_s, u"Rok musí být uveden."_s);
        // Year 0 means no year and passes here only for an empty row; a negative year is refused
        // by this range.
        if (r.year != 0 && (r.year < 1900 || r.year > 3000))
            throw rowError(r.number, u"Rok"_s, u"Rok musí být mezi 1900 a 3000."_s);
        if (!exists(u"SELECT 1 FROM PP_BILL_CAT WHERE ID = ?"_s, { r.category }))
            throw rowError(r.number, u"Kategorie"_s, u"Neznámá kategorie."_s);
        // The query also fetches the source's type, which the phase check below reads from the
        // same result row. An unknown source gets the same message as one of another donor.
        QSqlQuery q = run(db, u"SELECT ID_DON, EXTERNAL_SRC FROM FS_SRC WHERE ID = ?"_s, { r.source });
        if (!q.next() || q.value(0).toLongLong() != r.donor)
            throw rowError(r.number, u"Zdroj"_s, u"Finanční zdroj nepatří vybranému donátorovi."_s);
        if (!exists(
                u"SELECT 1 FROM PP_BILL_PHA WHERE ID = ? AND EXTERNAL_SRC = ?"_s, { r.phase, q.value(1) }))
            throw rowError(r.number, u"Fáze"_s, u"Fáze neodpovídá typu finančního zdroje."_s);
        if (r.action > 0
            && !exists(
                u"SELECT 1 FROM PP_PROJ_ACTION WHERE ID = ? AND ID_VER = ?"_s, { r.action, versionId }))
            throw rowError(r.number, u"Akce"_s, u"Akce nepatří k verzi projektu."_s);
        if (r.budget > 0 && r.budget != budget)
            throw rowError(r.number, u"ID_BUDG"_s, u"Řádek patří jinému rozpočtu."_s);
        // budgetOfSource gives 0 for a missing row, so a line deleted since the table was read is
        // refused just like one of another budget. saveRows depends on this check when it looks
        // the line up among the stored ones.
        if (r.sourceLine > 0 && budgetOfSource(db, r.sourceLine) != budget)
            throw rowError(r.number, u"ID_SRC"_s, u"Zdroj financování nepatří k rozpočtu."_s);
        // The category is chosen for a new source line only.
        if (r.sourceLine > 0
            && scalar(db, u"SELECT ID_CAT FROM PP_BILL_SRC WHERE ID = ?"_s, { r.sourceLine }).toLongLong()
                != r.category)
            throw rowError(r.number, u"Kategorie"_s, u"Kategorii uloženého zdroje nelze změnit."_s);
        if (r.id > 0) {
            if (budgetOfCoverage(db, r.id) != budget)
                throw rowError(r.number, u"ID"_s, u"Krytí nepatří k rozpočtu."_s);
            // Two rows with one id would update the same coverage line one after the other, and
            // only the later row's values would remain.
            if (!lines.insert(r.id).second)
                throw rowError(r.number, u"ID"_s, u"Krytí je v tabulce dvakrát."_s);
        }
    }
}

using Triple = std::tuple<qint64, qint64, qint64>; // category, financial source, phase
// A line the table asks for: its triple, and the stored line its rows came from (0 for new rows).
using LineKey = std::pair<Triple, qint64>;

// Writes the version as the table says: source lines by category, financial source and phase,
// items by year, coverage lines by their own ids; what the table no longer holds goes.
void saveRows(QSqlDatabase& db, qint64 budget, const UserIdentity& user, const std::vector<FlatRow>& rows)
{
    // Taken once, so that rows created or changed by one save carry the same time.
    const QString now = platform::DateTime::currentDateTime().toWireText();
    // The source lines as stored before this save, kept in step when a line gets a new triple.
    // Lines inserted below are not added, which keeps them out of the final deletion.
    std::map<qint64, Triple> existing;
    {
        QSqlQuery q
            = run(db, u"SELECT ID, ID_CAT, ID_SRC, ID_PHASE FROM PP_BILL_SRC WHERE ID_BUDG = ? ORDER BY ID"_s,
                { budget });
        while (q.next())
            existing[q.value(0).toLongLong()]
                = { q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toLongLong() };
    }
    // New rows all get 0 as the stored line, so those with the same category, source and phase
    // share one key and end up on one source line.
    const auto keyOf = [](const FlatRow& r) {
        return LineKey { Triple { r.category, r.source, r.phase }, qMax<qint64>(r.sourceLine, 0) };
    };
    std::vector<LineKey> wanted; // in order of first appearance
    for (const FlatRow& r : rows) {
        if (std::find(wanted.begin(), wanted.end(), keyOf(r)) == wanted.end())
            wanted.push_back(keyOf(r));
    }
    std::map<LineKey, qint64> lineOf;
    // Stored lines already given to a key. A line can be claimed once, which decides who keeps it
    // when its rows were split.
    std::set<qint64> claimed;
    // Rows of a stored line: the line itself, under its new source or phase when its rows all got one.
    for (const bool unchanged : { true, false }) {
        for (const LineKey& key : wanted) {
            const qint64 own = key.second;
            if (own <= 0 || lineOf.count(key) || claimed.count(own)
                || (existing[own] == key.first) != unchanged)
                continue;
            if (!unchanged) {
                const auto& [category, source, phase] = key.first;
                run(db,
                    u"UPDATE PP_BILL_SRC SET ID_CAT = ?, ID_SRC = ?, ID_PHASE = ?, CHANGE_ID_AUTH = ?, "
                    "CHANGE_TIME = ? WHERE ID = ?"_s,
                    { category, source, phase, user.authId, now, own });
                existing[own] = key.first;
            }
            lineOf[key] = own;
            claimed.insert(own);
        }
    }
    // New rows and rows split off a line: the line of that source and phase the table already has,
    // else a stored one no row names, else a new one.
    for (const LineKey& key : wanted) {
        if (lineOf.count(key))
            continue;
        // Reusing the line avoids a second source line with the same triple. Several keys may thus
        // map to one line. Adding to the map inside the loop is harmless because the loop ends
        // right after it, and map entries do not move.
        for (const auto& [other, line] : lineOf) {
            if (other.first == key.first) {
                lineOf[key] = line;
                break;
            }
        }
        if (lineOf.count(key))
            continue;
        // Covers rows that were removed and entered again without their ids: the old line is taken
        // over rather than deleted and replaced by an equal one.
        for (const auto& [id, stored] : existing) {
            if (stored == key.first && !claimed.count(id)) {
                lineOf[key] = id;
                claimed.insert(id);
                break;
            }
        }
        if (lineOf.count(key))
            continue;
        const auto& [category, source, phase] = key.first;
        lineOf[key] = run(db,
            u"INSERT INTO PP_BILL_SRC (ID_BUDG, ID_CAT, ID_SRC, ID_PHASE, STATE, CREATE_ID_AUTH, "
            u"CREATE_TIME, "
            "CHANGE_ID_AUTH, CHANGE_TIME) VALUES (?, ?, ?, ?, 'A', ?, ?, ?, ?)"_s,
            { budget, category, source, phase, user.authId, now, user.authId, now })
                          .lastInsertId()
                          .toLongLong();
    }
    // Items by line and year.
    std::map<std::pair<qint64, qint64>, qint64> itemOf;
    // Items that a row with a year asks for, even an empty row; the others are deleted below.
    std::set<qint64> keptItems;
    for (const FlatRow& r : rows) {
        if (r.year <= 0)
            continue;
        // Each row's key was placed above, so this lookup finds a line and does not add a zero
        // entry.
        const qint64 line = lineOf[keyOf(r)];
        const std::pair key { line, r.year };
        if (itemOf.count(key))
            continue;
        // Should a line hold several items for one year, the first by id is used. The others are
        // not kept, and the coverage lines the table names move to the used one below.
        const QVariant stored = scalar(db,
            u"SELECT ID FROM PP_BILL_POL WHERE ID_SRC = ? AND POL_YEAR = ? ORDER BY ID"_s, { line, r.year });
        itemOf[key] = stored.isValid()
            ? stored.toLongLong()
            : run(db,
                u"INSERT INTO PP_BILL_POL (ID_SRC, POL_YEAR, STATE, CREATE_ID_AUTH, "
                "CREATE_TIME, CHANGE_ID_AUTH, CHANGE_TIME) VALUES (?, ?, 'A', ?, ?, ?, ?)"_s,
                { line, r.year, user.authId, now, user.authId, now })
                  .lastInsertId()
                  .toLongLong();
        keptItems.insert(itemOf[key]);
    }
    // Coverage lines: stored ones changed where the row differs, new ones added.
    std::set<qint64> keptLines;
    for (const FlatRow& r : rows) {
        // A stored coverage line whose row was cleared but still has its year is updated to the
        // empty values. If the year was cleared too, the row is skipped here, its id is not kept,
        // and the line is deleted.
        if (r.year <= 0 || (r.id <= 0 && r.empty()))
            continue;
        // The item follows from the row's line and year, not from the ID_POL it was sent with.
        // Changing the year of a coverage line from 2024 to 2025 moves it to the 2025 item, and
        // the 2024 item goes if no other row asks for it.
        const qint64 item = itemOf[{ lineOf[keyOf(r)], r.year }];
        // The order serves both statements below: the eight compared values first, then the user
        // and time of the change.
        const QVariantList values = { item, r.orj, r.paragraph, r.pol, r.required, r.carried, r.calcYes,
            r.action, user.authId, now };
        if (r.id > 0) {
            QVariantList binds = values;
            binds << r.id << item << r.orj << r.paragraph << r.pol << r.required << r.carried << r.calcYes
                  << r.action;
            // The NOT condition skips a row that equals the stored one, so its last author and
            // time of change stay as they were. IS treats NULL as a value: with =, a stored NULL
            // could make the whole condition NULL and the change would be lost. COST_ACC and
            // COST_PUMP are left alone.
            run(db,
                u"UPDATE PP_BILL_COV SET ID_POL = ?, COVER_ORJ = ?, COVER_PAR = ?, COVER_POL = ?, COST_REQ = "
                u"?, "
                "COST_CARE = ?, CALC_YES = ?, ID_ACTION = ?, CHANGE_ID_AUTH = ?, CHANGE_TIME = ? WHERE ID = "
                "? AND NOT "
                "(ID_POL IS ? AND COVER_ORJ IS ? AND COVER_PAR IS ? AND COVER_POL IS ? AND COST_REQ IS ? AND "
                "COST_CARE IS ? AND CALC_YES IS ? AND ID_ACTION IS ?)"_s,
                binds);
            keptLines.insert(r.id);
        } else {
            // The user and time are bound a second time for the CREATE columns, which follow the
            // CHANGE columns in this list.
            QVariantList binds = values;
            binds << user.authId << now;
            keptLines.insert(run(db,
                u"INSERT INTO PP_BILL_COV (ID_POL, COVER_ORJ, COVER_PAR, COVER_POL, COST_REQ, COST_CARE, "
                u"CALC_YES, "
                "ID_ACTION, CHANGE_ID_AUTH, CHANGE_TIME, CREATE_ID_AUTH, CREATE_TIME, COST_ACC, COST_PUMP, "
                "STATE) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 'A')"_s,
                binds)
                                 .lastInsertId()
                                 .toLongLong());
        }
    }
    // What the table no longer holds, from the bottom up.
    const QString ofBudget
        = u"SELECT c.ID FROM PP_BILL_COV c JOIN PP_BILL_POL i ON i.ID = c.ID_POL JOIN PP_BILL_SRC s "
          "ON s.ID = i.ID_SRC WHERE s.ID_BUDG = ?"_s;
    // Deletion comes after the updates, because coverage lines that moved must already hang on
    // their new item before the old one is deleted with everything below it. A table with no rows
    // claims nothing, so saving it empties the budget.
    std::vector<qint64> gone;
    // The ids are collected first and deleted afterwards, so the query does not run over rows
    // while they are being removed.
    for (QSqlQuery q = run(db, ofBudget, { budget }); q.next();) {
        if (!keptLines.count(q.value(0).toLongLong()))
            gone.push_back(q.value(0).toLongLong());
    }
    for (const qint64 id : gone)
        deleteCoverage(db, id);
    gone.clear();
    for (QSqlQuery q = run(db,
             u"SELECT i.ID FROM PP_BILL_POL i JOIN PP_BILL_SRC s ON s.ID = i.ID_SRC WHERE s.ID_BUDG = ?"_s,
             { budget });
         q.next();) {
        if (!keptItems.count(q.value(0).toLongLong()))
            gone.push_back(q.value(0).toLongLong());
    }
    for (const qint64 id : gone)
        deleteItem(db, id);
    // Walks only the lines that existed before the save; those no key claimed are no longer in the
    // table.
    for (const auto& [id, key] : existing) {
        if (!claimed.count(id))
            deleteSource(db, id);
    }
    // Sums run after the deletions, so removed amounts no longer count, and items come before
    // source lines, whose amounts are made up from them.
    for (QSqlQuery q = run(db,
             u"SELECT i.ID FROM PP_BILL_POL i JOIN PP_BILL_SRC s ON s.ID = i.ID_SRC WHERE s.ID_BUDG = ?"_s,
             { budget });
         q.next();)
        sumItem(db, q.value(0).toLongLong());
    for (QSqlQuery q = run(db, u"SELECT ID FROM PP_BILL_SRC WHERE ID_BUDG = ?"_s, { budget }); q.next();)
        sumSource(db, q.value(0).toLongLong());
}

} // namespace

// Registers the read and the save of the flat table. Both take the id of a budget version, not of
// the project version it belongs to.
void addBudgetTableMethods(MethodTable& t)
{
    const QString edit = u"TdsnProjectBillEdit"_s;
    t.add(edit, u"getFullBill"_s, { { "IDBudg", ParamType::Int64 } }, [](CallContext& ctx, const Params& p) {
        const qint64 budget = p.int64("IDBudg");
        return writtenAnswer(ctx.storage.read([&](QSqlDatabase& db) {
            // Called only for its exception: a budget that does not exist gives an error instead
            // of an empty table.
            budgetState(db, budget);
            return flatTable(db, budget);
        }));
    });
    // The whole version in one transaction: a bad row refuses the save and changes nothing.
    t.add(edit, u"saveFullBill"_s, { { "IDBudg", ParamType::Int64 }, { "DataSet", ParamType::Json } },
        [](CallContext& ctx, const Params& p) {
            const qint64 budget = p.int64("IDBudg");
            // Done before the write starts, so a malformed or oversized table is refused without
            // holding up other writes.
            const std::vector<FlatRow> rows = readBudgetRows(p.value("DataSet"), ctx.config.maxSaveRows);
            ctx.storage.write([&](QSqlDatabase& db) {
                // The right to edit and the state of the budget are tested inside the write,
                // together with the rows, so nothing can change between the checks and the save.
                requireBudgetOpen(db, ctx.user, budget);
                const qint64 versionId = budgetState(db, budget).versionId;
                checkRows(db, budget, versionId, rows);
                saveRows(db, budget, ctx.user, rows);
                writeAudit(db, 0, versionId, WriteKind::Update, u"Rozpočet projektu"_s, ctx.user);
                // All four tables are marked, whichever of them the save really changed.
                for (const char* name : { "PP_BILL", "PP_BILL_SRC", "PP_BILL_POL", "PP_BILL_COV" })
                    Storage::touch(db, QLatin1String(name));
                return 0;
            });
            return noAnswer();
        });
}

} // namespace appserver
