// The year pivot shared by the budget matrix and the operating costs.
#include "budget/u_YearPivot.h"

#include <gtest/gtest.h>
#include <map>

using namespace Qt::StringLiterals;
using pivot::Row;

namespace {

// The pairs in groups run from the outermost level to the innermost, each a key to order by and a
// label to show. Three pairs put the line itself at level 3.
pivot::Line line(qint64 id, std::vector<std::pair<QVariant, QString>> groups, QVariant sortKey, QString name)
{
    pivot::Line l;
    l.id = id;
    for (auto& [key, label] : groups)
        l.groups.push_back({ key, label });
    l.sortKey = std::move(sortKey);
    l.name = std::move(name);
    return l;
}

// The part of a row that tells its place in the table; the amounts are left out, so a layout can
// be compared without them.
struct Shape {
    Row::Kind kind;
    int level;
    QString name;
};

std::vector<Shape> shape(const pivot::Table& t)
{
    std::vector<Shape> s;
    for (const Row& r : t.rows)
        s.push_back({ r.kind, r.level, r.name });
    return s;
}

// The sizes are asserted first because the loop indexes both vectors by the same i. A failed
// ASSERT leaves this function only, and the calling test goes on.
void expectShape(const pivot::Table& t, const std::vector<Shape>& expected)
{
    const auto got = shape(t);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, expected[i].kind) << "row " << i;
        EXPECT_EQ(got[i].level, expected[i].level) << "row " << i;
        EXPECT_EQ(got[i].name, expected[i].name) << "row " << i;
    }
}

} // namespace

TEST(YearPivot, GroupsNestInKeyOrderWithHeadersAndSubtotals)
{
    // Given out of order: category 2 before 1, internal "N" before external "A", donor 10 after 9.
    std::vector<pivot::Line> lines {
        line(1, { { 2.0, u"Neinvestice"_s }, { u"A"_s, u"Externí"_s }, { 10.0, u"EU"_s } }, 5.0, u"OPŽP"_s),
        line(2, { { 1.0, u"Investice"_s }, { u"n"_s, u"Interní"_s }, { 9.0, u"Město"_s } }, 3.0,
            u"Rozpočet"_s),
        line(3, { { 1.0, u"Investice"_s }, { u"A"_s, u"Externí"_s }, { 10.0, u"EU"_s } }, 7.0, u"IROP"_s),
        line(4, { { 1.0, u"Investice"_s }, { u"A"_s, u"Externí"_s }, { 9.0, u"Stát"_s } }, 1.0, u"SFDI"_s),
        line(5, { { 1.0, u"Investice"_s }, { u"A"_s, u"Externí"_s }, { 10.0, u"EU"_s } }, 2.0, u"OPD"_s),
    };
    const pivot::Table t = pivot::build(lines, { { 1, 2025, 1 } });
    const auto H = Row::Header;
    const auto L = Row::LineRow;
    const auto S = Row::Subtotal;
    expectShape(t,
        {
            { H, 0, u"Investice"_s },
            { H, 1, u"Externí"_s },
            { H, 2, u"Stát"_s },
            { L, 3, u"SFDI"_s },
            { S, 2, u"Stát"_s },
            { H, 2, u"EU"_s },
            { L, 3, u"OPD"_s },
            { L, 3, u"IROP"_s },
            { S, 2, u"EU"_s },
            { S, 1, u"Externí"_s },
            { H, 1, u"Interní"_s },
            { H, 2, u"Město"_s },
            { L, 3, u"Rozpočet"_s },
            { S, 2, u"Město"_s },
            { S, 1, u"Interní"_s },
            { S, 0, u"Investice"_s },
            { H, 0, u"Neinvestice"_s },
            { H, 1, u"Externí"_s },
            { H, 2, u"EU"_s },
            { L, 3, u"OPŽP"_s },
            { S, 2, u"EU"_s },
            { S, 1, u"Externí"_s },
            { S, 0, u"Neinvestice"_s },
            { Row::Total, -1, QString() },
        });
}

TEST(YearPivot, SubtotalsEqualTheSumsOfTheirAmounts)
{
    // 3 categories x 2 types x 3 donors, two lines each, amounts over 2023..2030 with gaps.
    std::vector<pivot::Line> lines;
    std::vector<pivot::Amount> amounts;
    struct Keys {
        int cat;
        QString type;
        int don;
    };
    // Remembers the groups of each line, so that the expected sums can be made without asking the
    // pivot.
    std::map<qint64, Keys> keys;
    qint64 id = 100;
    for (int cat = 1; cat <= 3; ++cat)
        for (const QString& type : { u"A"_s, u"N"_s })
            for (int don = 1; don <= 3; ++don)
                for (int k = 0; k < 2; ++k) {
                    // The ids run from 101 to 136 and serve as sort keys too, so no two lines tie.
                    ++id;
                    keys[id] = { cat, type, don };
                    lines.push_back(line(id,
                        { { double(cat), u"K"_s + QString::number(cat) }, { type, type },
                            { double(don), u"D"_s + QString::number(don) } },
                        double(id), u"L"_s + QString::number(id)));
                    for (int year = 2023; year <= 2030; ++year)
                        if ((id + year) % 3 != 0)
                            amounts.push_back({ id, year, double((id * 37 + year * 11) % 1000) + 0.25 });
                }
    const pivot::Table t = pivot::build(lines, amounts);
    ASSERT_EQ(t.firstYear, 2023);
    ASSERT_EQ(t.yearCount, 8);

    // Independent sums straight from the amounts.
    const auto sum = [&](int year, int cat, const QString& type, int don, qint64 only) {
        double s = 0;
        for (const pivot::Amount& a : amounts) {
            const Keys& k = keys.at(a.line);
            // A negative number or an empty type switches its condition off, so one function
            // serves the lines, all three subtotal levels and the total.
            if (a.year == year && (cat < 0 || k.cat == cat) && (type.isEmpty() || k.type == type)
                && (don < 0 || k.don == don) && (only < 0 || a.line == only))
                s += a.amount;
        }
        return s;
    };
    // These three hold the labels of the headers last passed. A subtotal comes after its own
    // header and before the next one of that level, so they name its group when it is reached.
    int cat = -1;
    QString type;
    int don = -1;
    int checked = 0;
    for (const Row& r : t.rows) {
        // The labels were made from the keys, so they can be read back: "K2" gives category 2,
        // "D3" donor 3, and the type's label is its key.
        if (r.kind == Row::Header) {
            if (r.level == 0)
                cat = r.name.mid(1).toInt();
            else if (r.level == 1)
                type = r.name;
            else
                don = r.name.mid(1).toInt();
            continue;
        }
        ASSERT_EQ(r.years.size(), 8u);
        double rowSum = 0;
        for (int y = 0; y < 8; ++y) {
            double expected = 0;
            switch (r.kind) {
            case Row::LineRow:
                expected = sum(2023 + y, -1, {}, -1, r.line);
                break;
            case Row::Subtotal:
                // A subtotal is narrowed only by the levels down to its own. At level 0 the type
                // and donor still hold values from the last headers below it and must not be used.
                expected = r.level == 0 ? sum(2023 + y, cat, {}, -1, -1)
                    : r.level == 1      ? sum(2023 + y, cat, type, -1, -1)
                                        : sum(2023 + y, cat, type, don, -1);
                break;
            default:
                // Headers were skipped above, so what is left here is the total, which takes every
                // amount of the year.
                expected = sum(2023 + y, -1, {}, -1, -1);
            }
            EXPECT_DOUBLE_EQ(r.years[size_t(y)], expected) << r.name.toStdString() << " " << 2023 + y;
            // Built from the expected values, not from r.years, so the summary is checked
            // independently of the cells.
            rowSum += expected;
            ++checked;
        }
        EXPECT_DOUBLE_EQ(r.summary, rowSum) << r.name.toStdString();
    }
    // 36 lines, 18 donor, 6 type and 3 category subtotals and one total make 64 rows of 8 years. A
    // missing row would otherwise pass unnoticed, since the loop checks only the rows it finds.
    EXPECT_EQ(checked, (36 + 18 + 6 + 3 + 1) * 8);
}

TEST(YearPivot, TwoLinesOfOneSourceEachShowTheirOwnAmounts)
{
    // Both lines carry the same financial source (sort key 7) under one donor.
    const std::vector<std::pair<QVariant, QString>> g { { 1.0, u"Investice"_s }, { u"A"_s, u"Externí"_s },
        { 3.0, u"EU"_s } };
    const pivot::Table t = pivot::build({ line(11, g, 7.0, u"IROP"_s), line(12, g, 7.0, u"IROP"_s) },
        { { 11, 2025, 100 }, { 11, 2026, 50 }, { 12, 2025, 30 } });
    ASSERT_EQ(t.rows.size(), 9u); // 3 headers, 2 lines, 3 subtotals, total
    // Three headers fill rows 0 to 2. The equal sort keys leave the two lines in the order they
    // were given.
    const Row& first = t.rows[3];
    const Row& second = t.rows[4];
    EXPECT_EQ(first.line, 11);
    EXPECT_EQ(first.years, (std::vector<double> { 100, 50 }));
    EXPECT_DOUBLE_EQ(first.summary, 150);
    EXPECT_EQ(second.line, 12);
    EXPECT_EQ(second.years, (std::vector<double> { 30, 0 }));
    EXPECT_DOUBLE_EQ(second.summary, 30);
    // The donor's subtotal follows its two lines: 100 + 30 = 130 for 2025, 50 + 0 for 2026, 180 in
    // all.
    const Row& donor = t.rows[5];
    ASSERT_EQ(donor.kind, Row::Subtotal);
    EXPECT_EQ(donor.years, (std::vector<double> { 130, 50 }));
    EXPECT_DOUBLE_EQ(donor.summary, 180);
}

TEST(YearPivot, EdgeShapes)
{
    // Two groups here, not three, so the depth of the table follows the lines.
    const std::vector<std::pair<QVariant, QString>> g { { u"A"_s, u"Externí"_s }, { 3.0, u"EU"_s } };
    struct Case {
        const char* name;
        std::vector<pivot::Line> lines;
        std::vector<pivot::Amount> amounts;
        int firstYear;
        int yearCount;
        std::vector<double> firstLine; // empty: no line row
        std::vector<double> total;
    };
    const std::vector<Case> cases {
        { "years between are zero", { line(1, g, 1.0, u"a"_s) }, { { 1, 2027, 5 }, { 1, 2024, 2 } }, 2024, 4,
            { 2, 0, 0, 5 }, { 2, 0, 0, 5 } },
        { "no amounts", { line(1, g, 1.0, u"a"_s) }, {}, 0, 0, std::vector<double> {}, {} },
        { "no lines", {}, { { 9, 2025, 4 } }, 2025, 1, {}, { 0 } },
        { "amounts of an unknown line", { line(1, g, 1.0, u"a"_s) }, { { 1, 2025, 4 }, { 2, 2026, 8 } }, 2025,
            2, { 4, 0 }, { 4, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pivot::Table t = pivot::build(c.lines, c.amounts);
        // Without amounts there is no first year to speak of, so only the count of zero is
        // checked.
        if (c.yearCount > 0) {
            EXPECT_EQ(t.firstYear, c.firstYear);
        }
        EXPECT_EQ(t.yearCount, c.yearCount);
        ASSERT_FALSE(t.rows.empty());
        EXPECT_EQ(t.rows.back().kind, Row::Total);
        EXPECT_EQ(t.rows.back().years, c.total);
        // With no lines the total is the only row, and the line checks below would index past the
        // end.
        if (c.lines.empty()) {
            EXPECT_EQ(t.rows.size(), 1u);
            continue;
        }
        // Two headers come before the first line. In the case without amounts the line is still
        // there, with an empty list of years and a summary of 0.
        const Row& first = t.rows[2];
        ASSERT_EQ(first.kind, Row::LineRow);
        EXPECT_EQ(first.years, c.firstLine);
        double s = 0;
        for (double v : c.firstLine)
            s += v;
        EXPECT_DOUBLE_EQ(first.summary, s);
    }
}

TEST(YearPivot, KeysCompareTextsWithoutCaseAndNumbersByValue)
{
    struct Case {
        QVariant a;
        QVariant b;
        int expected;
    };
    // As texts "10" would come before "9"; as numbers it comes after, even when one side is an
    // integer and the other a double. A missing key sorts before a value and equals another
    // missing key. The result is compared exactly, so it has to be -1, 0 or 1, not just the right
    // sign.
    const std::vector<Case> cases {
        { u"a"_s, u"A"_s, 0 },
        { u"a"_s, u"N"_s, -1 },
        { 9.0, 10.0, -1 },
        { qint64(10), 9.0, 1 },
        { QVariant(), 1.0, -1 },
        { QVariant(), QVariant(), 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pivot::compareKeys(c.a, c.b), c.expected)
            << c.a.toString().toStdString() << " " << c.b.toString().toStdString();
}
