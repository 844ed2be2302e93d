/*
 * Defines the report table's columns and turns its records into typed rows with rounded amounts.
 * The table is filled first, then appendCapitalReportEndRow adds the closing row, and
 * readCapitalReportRows reads everything in table order through Reader. Missing columns do not
 * fail: they read as an empty text or zero.
 */
#include "budget/u_CapitalReportData.h"

#include "platform/ColumnBuilder.h"

#include <cmath>

using namespace Qt::StringLiterals;
using platform::ColumnType;

namespace {

// Expects a positive denominator. C++ division truncates towards zero, so a negative remainder is
// shifted to make q the floor, and one comparison then serves both signs. For -250 / 100, q
// becomes -3 with remainder 50, a tie on an odd q, so the result is -2; 250 / 100 gives 2.
qint64 roundHalfEven(qint64 numerator, qint64 denominator)
{
    qint64 q = numerator / denominator;
    qint64 rem = numerator % denominator;
    if (rem < 0) {
        rem += denominator;
        --q;
    }
    if (2 * rem > denominator || (2 * rem == denominator && q % 2 != 0))
        ++q;
    return q;
}

struct Reader {
    const platform::DataSet& table;
    int index(const QString& name) const { return table.columnIndex(name); }

    QString text(int row, int column) const
    {
        if (column < 0)
            return {};
        const int size = table.column(column).size;
        const QString v = table.stored(row, column).toString();
        // A size of zero means no limit.
        return size > 0 ? v.left(size) : v;
    }
    double number(int row, int column) const { return column < 0 ? 0 : table.value(row, column).toDouble(); }
    qint64 whole(int row, int column) const
    {
        const double v = number(row, column);
        // llround has no defined result for infinity or NaN, so those become 0.
        return std::isfinite(v) ? std::llround(v) : 0;
    }
    qint64 cents(int row, int column) const
    {
        if (column < 0)
            return 0;
        const QVariant& v = table.stored(row, column);
        // A Money column already stores hundredths as an integer, so multiplying it would inflate
        // the amount; other types hold whole units and are scaled by 100.
        if (table.column(column).type == ColumnType::Money)
            return v.toLongLong();
        const double d = v.toDouble();
        return std::isfinite(d) ? std::llround(d * 100) : 0;
    }
};

} // namespace

qint64 reportAmount(qint64 cents, qint64 divisor)
{
    // The two roundings cannot be merged into one. 149950 hundredths with divisor 1000 become 1500
    // and then 2, while a single division by 100000 would give 1. A divisor of zero or less acts
    // as 1.
    return roundHalfEven(roundHalfEven(cents, 100), divisor > 0 ? divisor : 1);
}

std::vector<platform::Column> capitalReportColumns(TCapitalReportTable table)
{
    // Only the Orj table has the wider name, investor and org texts; Par and Bezny get identical
    // columns. The sizes matter on reading too, because Reader cuts texts to them.
    const bool orj = table == TCapitalReportTable::Orj;
    const auto text
        = [](const QString& name, int size) { return platform::column(name, ColumnType::Text, size); };
    const auto col = [](const QString& name, ColumnType type) { return platform::column(name, type); };
    return {
        col(u"ROK_ROZPOCTU"_s, ColumnType::Float),
        col(u"VERZE_ROZPOCTU"_s, ColumnType::Float),
        col(u"ID_PROJEKTU"_s, ColumnType::Float),
        text(u"JMENO_PROJEKTU"_s, orj ? 2000 : 200),
        text(u"INVESTOR_ZKRATKA"_s, orj ? 20 : 6),
        text(u"LOKALITA_ZKRATKA"_s, 6),
        text(u"ORG"_s, orj ? 400 : 200),
        text(u"ROK_ZAHAJENI"_s, 10),
        text(u"ROK_UKONCENI"_s, 10),
        text(u"PARAGRAF"_s, 20),
        text(u"ORJ"_s, 20),
        col(u"ROK_POLOZKY"_s, ColumnType::Float),
        col(u"FAZE_PROJEKTU"_s, ColumnType::Float),
        col(u"ID_KATEGORIE_ZDROJE"_s, ColumnType::Float),
        text(u"JMENO_KATEGORIE_ZDROJE"_s, 200),
        col(u"POZADAVEK"_s, ColumnType::Money),
        col(u"ZISKANO"_s, ColumnType::Money),
        col(u"CERPANO"_s, ColumnType::Money),
        col(u"PREVOD"_s, ColumnType::Money),
    };
}

void appendCapitalReportEndRow(platform::DataSet& table)
{
    // Call this after the last data row, since the end row has to come last.
    table.append();
    table.setValue(u"ROK_ROZPOCTU"_s, 0.0);
    table.post();
}

std::vector<TCapitalReportRow> readCapitalReportRows(const platform::DataSet& table, qint64 divisor)
{
    const Reader in { table };
    // The names are lower case here and upper case in capitalReportColumns, so this relies on
    // columnIndex ignoring case.
    const int budgetYear = in.index(u"rok_rozpoctu"_s), id = in.index(u"id_projektu"_s),
              name = in.index(u"jmeno_projektu"_s), investor = in.index(u"investor_zkratka"_s),
              place = in.index(u"lokalita_zkratka"_s), org = in.index(u"org"_s),
              start = in.index(u"rok_zahajeni"_s), end = in.index(u"rok_ukonceni"_s),
              paragraf = in.index(u"paragraf"_s), orj = in.index(u"orj"_s),
              itemYear = in.index(u"rok_polozky"_s), category = in.index(u"id_kategorie_zdroje"_s),
              requested = in.index(u"pozadavek"_s), transferred = in.index(u"prevod"_s);
    std::vector<TCapitalReportRow> rows;
    rows.reserve(size_t(table.recordCount()));
    for (int r = 0; r < table.recordCount(); ++r) {
        TCapitalReportRow row;
        // Kept as an unrounded double, so the end row's 0 arrives exactly.
        row.budgetYear = in.number(r, budgetYear);
        row.projectId = in.whole(r, id);
        row.projectName = in.text(r, name);
        row.investor = in.text(r, investor);
        row.place = in.text(r, place);
        row.org = in.text(r, org);
        row.startYear = in.text(r, start);
        row.endYear = in.text(r, end);
        row.paragraf = in.text(r, paragraf);
        row.orj = in.text(r, orj);
        row.itemYear = in.whole(r, itemYear);
        row.category = in.whole(r, category);
        // Rounding happens per record, before the layouts add up. Two records of 150 hundredths
        // with divisor 1 become 2 each and total 4, not 3.
        row.requested = reportAmount(in.cents(r, requested), divisor);
        row.transferred = reportAmount(in.cents(r, transferred), divisor);
        rows.push_back(std::move(row));
    }
    return rows;
}
