/*
 * Exercises a typed in-memory table through its public calls: filling it by records or from
 * another table, moving the current record, editing and posting, sorting, filtering, locating and
 * lookup columns. The fixture gives each test a new table with the same five columns, and small
 * helpers add records and read back the shown order. Positions come in two forms: recNo counts
 * from 1, with 0 for an empty table, while the row argument of value and putValue counts from 0,
 * and both count shown rows only. The larger sorting tests compute the expected order with
 * std::stable_sort and compare it row by row.
 */
#include "platform/DataSet.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/ResultTable.h"

#include <QCollator>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;
using platform::Column;
using platform::ColumnType;
using platform::DataSet;
using platform::DataSetError;

namespace {

// The columns differ in type so that one set serves the conversion, locate and sort tests. ID is
// hidden here, yet it is still read and written by name like the others.
std::vector<Column> codeListColumns()
{
    return {
        { .name = u"ID"_s, .type = ColumnType::Id, .visible = false },
        { .name = u"NAME"_s, .type = ColumnType::Text, .size = 200, .label = u"Název"_s },
        { .name = u"STATE"_s, .type = ColumnType::Text, .size = 1 },
        { .name = u"AMOUNT"_s, .type = ColumnType::Money },
        { .name = u"GRP"_s, .type = ColumnType::Integer },
    };
}

// Walks the shown rows, so a filter shortens the list and a sort reorders it. A null name comes
// out as an empty string, which makes a row without a name look the same here as one with an empty
// text.
QStringList names(const DataSet& ds)
{
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.value(r, u"NAME"_s).toString();
    return out;
}

class DataSetTest : public testing::Test {
protected:
    DataSet ds { codeListColumns() };

    // Fills every column, so the defaults 0 for amount and group are real values and not nulls. A
    // test that needs a null cell goes through append, setValue and post instead and leaves the
    // column out.
    void add(qint64 id, const QString& name, const QString& state = u"A"_s, double amount = 0, int grp = 0)
    {
        ds.appendRecord({ { u"ID"_s, id }, { u"NAME"_s, name }, { u"STATE"_s, state },
            { u"AMOUNT"_s, amount }, { u"GRP"_s, grp } });
    }
};

TEST_F(DataSetTest, SortsByCzechOrderCaseInsensitiveAndStable)
{
    add(1, u"chleba"_s);
    add(2, u"Čaj"_s);
    add(3, u"hrách"_s);
    add(4, u"cibule"_s);
    add(5, u"Dýně"_s);
    // Only the ID is set, so this record has a null name. It is appended last and must come out
    // first, which also makes it the current record whose place the sort has to follow.
    ds.append();
    ds.setValue(u"ID"_s, 6);
    ds.post();
    ds.sort(u"name"_s);
    // Czech order puts "č" after "c" and treats "ch" as a letter of its own after "h". So "cibule"
    // comes before "Čaj", and "chleba" comes last, after "hrách".
    EXPECT_EQ(
        names(ds), (QStringList { QString(), u"cibule"_s, u"Čaj"_s, u"Dýně"_s, u"hrách"_s, u"chleba"_s }));
    EXPECT_EQ(ds.value(u"ID"_s).toLongLong(), 6) << "the current record follows the sort";
}

TEST_F(DataSetTest, SortsOnSeveralFieldsAndDescending)
{
    add(1, u"b"_s, u"A"_s, 10, 2);
    add(2, u"a"_s, u"A"_s, 20, 1);
    add(3, u"c"_s, u"A"_s, 5, 1);
    add(4, u"a"_s, u"A"_s, 1, 2);
    // The second field decides only within equal values of the first: group 1 holds "a" and "c",
    // group 2 holds "a" and "b", hence a, c, a, b.
    ds.sort(u"GRP;NAME"_s);
    EXPECT_EQ(names(ds), (QStringList { u"a"_s, u"c"_s, u"a"_s, u"b"_s }));
    // The amounts run 20, 10, 5, 1, which belong to ids 2, 1, 3 and 4.
    ds.sort(u"AMOUNT"_s, Qt::DescendingOrder);
    EXPECT_EQ(names(ds), (QStringList { u"a"_s, u"b"_s, u"c"_s, u"a"_s }));
    EXPECT_THROW(ds.sort(u"NOPE"_s), DataSetError);
}

TEST(DataSetSortTest, SortsDatesFloatsAndBooleansWithNullsFirst)
{
    DataSet ds({ { .name = u"D"_s, .type = ColumnType::DateTime },
        { .name = u"F"_s, .type = ColumnType::Float }, { .name = u"B"_s, .type = ColumnType::Boolean },
        { .name = u"N"_s, .type = ColumnType::Integer } });
    const auto day = [](int d) { return QVariant::fromValue(*platform::DateTime::fromParts(2024, 1, d)); };
    ds.appendRecord({ { u"D"_s, day(5) }, { u"F"_s, 2.5 }, { u"B"_s, true }, { u"N"_s, 1 } });
    ds.appendRecord({ { u"D"_s, QVariant() }, { u"F"_s, -1.0 }, { u"B"_s, false }, { u"N"_s, 2 } });
    ds.appendRecord({ { u"D"_s, day(2) }, { u"F"_s, 10.0 }, { u"B"_s, true }, { u"N"_s, 3 } });
    // Rows are identified by N, which is unique and takes no part in the sorts below, so the list
    // tells exactly which record stands where.
    const auto order = [&] {
        QList<int> n;
        for (int r = 0; r < ds.recordCount(); ++r)
            n << ds.value(r, u"N"_s).toInt();
        return n;
    };
    ds.sort(u"D"_s);
    // The null date of record 2 comes before 2 January (record 3) and 5 January (record 1).
    EXPECT_EQ(order(), (QList<int> { 2, 3, 1 }));
    ds.sort(u"F"_s, Qt::DescendingOrder);
    // The values are compared as numbers, giving 10, 2.5, -1. As text, "2.5" would stand before
    // "10.0" in descending order.
    EXPECT_EQ(order(), (QList<int> { 3, 1, 2 }));
    ds.sort(u"B;F"_s);
    // False sorts before true, so record 2 leads. The two true rows tie on B and are split by F,
    // 2.5 before 10.
    EXPECT_EQ(order(), (QList<int> { 2, 1, 3 }));
}

TEST_F(DataSetTest, ActiveRowsFilterSwitchesOnAndOff)
{
    add(1, u"one"_s, u"A"_s);
    add(2, u"two"_s, u"N"_s);
    add(3, u"three"_s, u"A"_s);
    // This record never gets a STATE. The filter drops it, because a null state does not count as
    // active.
    ds.append();
    ds.setValue(u"ID"_s, 4);
    ds.setValue(u"NAME"_s, u"no state"_s);
    ds.post();
    // The current record is placed on "three" before the filter goes on. It must stay current
    // although its number falls from 3 to 2 when "two" is hidden.
    ds.setRecNo(3);
    ds.setActiveRowsFilter();
    EXPECT_EQ(ds.recordCount(), 4) << "the filter acts only once switched on";
    ds.setFiltered(true);
    EXPECT_EQ(names(ds), (QStringList { u"one"_s, u"three"_s }));
    EXPECT_EQ(ds.value(u"NAME"_s).toString(), u"three"_s);

    // A row that the edit archives leaves the view.
    ds.edit();
    ds.setValue(u"STATE"_s, u"N"_s);
    ds.post();
    EXPECT_EQ(names(ds), (QStringList { u"one"_s }));
    // Switching the filter off brings back the row just archived, so the row had left the view and
    // not the table.
    ds.setFiltered(false);
    EXPECT_EQ(ds.recordCount(), 4);

    // Here the STATE column itself is absent, unlike the row above whose state is merely null. The
    // same filter then lets the row through.
    DataSet noState({ { .name = u"NAME"_s } });
    noState.appendRecord({ { u"NAME"_s, u"x"_s } });
    noState.setActiveRowsFilter();
    noState.setFiltered(true);
    EXPECT_EQ(noState.recordCount(), 1) << "a row whose state cannot be read is admitted";
}

TEST_F(DataSetTest, LocatesByValues)
{
    add(10, u"Alfa"_s, u"A"_s, 12.5, 1);
    add(20, u"Beta"_s, u"N"_s, 7, 2);
    add(30, u"Gama"_s, u"A"_s, 7, 1);
    // Each case is one locate call from the first row. Options of 0 ask for an exact match,
    // including the case of letters.
    struct Case {
        const char* what;
        QString columns;
        QVariantList values;
        int options;
        int expectedRecNo; // 0 not found
    };
    // Values are converted to the column's type before comparing, so 30.0 and "10" both find an
    // id, while "abc" simply finds nothing and does not throw. With several columns every value
    // must match: amount 7 alone fits records 2 and 3, and group 1 leaves only record 3. A partial
    // key matches the start of the text, "ga" finding "Gama". A null finds nothing here, as no id
    // is null.
    const Case cases[] = {
        { "id", u"ID"_s, { 20 }, 0, 2 },
        { "id as double", u"ID"_s, { 30.0 }, 0, 3 },
        { "id as text", u"id"_s, { u"10"_s }, 0, 1 },
        { "two columns", u"AMOUNT;GRP"_s, { 7, 1 }, 0, 3 },
        { "text exact", u"NAME"_s, { u"beta"_s }, 0, 0 },
        { "case-insensitive", u"NAME"_s, { u"beta"_s }, DataSet::CaseInsensitive, 2 },
        { "partial", u"NAME"_s, { u"ga"_s }, DataSet::CaseInsensitive | DataSet::PartialKey, 3 },
        { "id and text", u"ID;NAME"_s, { 30, u"GAMA"_s }, DataSet::CaseInsensitive, 3 },
        { "id and another text", u"ID;NAME"_s, { 30, u"Beta"_s }, DataSet::CaseInsensitive, 0 },
        { "money", u"AMOUNT"_s, { 12.50 }, 0, 1 },
        { "another kind", u"ID"_s, { u"abc"_s }, 0, 0 },
        { "null", u"ID"_s, { QVariant() }, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting each case from record 1 makes a failed search visible: the current record must
        // not move, so recNo has to be 1 still.
        ds.first();
        EXPECT_EQ(ds.locate(c.columns, c.values, c.options), c.expectedRecNo > 0);
        EXPECT_EQ(ds.recNo(), c.expectedRecNo > 0 ? c.expectedRecNo : 1);
    }
    EXPECT_EQ(ds.lookup(u"ID"_s, { 30 }, u"NAME"_s).toString(), u"Gama"_s);
    // The number of values must equal the number of columns. Two columns with one value is an
    // error and not a search on the first column.
    EXPECT_THROW(ds.locate(u"ID;NAME"_s, { 1 }), DataSetError);
}

// Runs the same key search after each kind of change: delete, sort, filter, edit and insert.
// Whatever the table keeps to speed up a search must follow these changes, and the answer must be
// the first match in the order shown at that moment.
TEST_F(DataSetTest, LocateFindsTheFirstShownRowOfAKeyAfterChanges)
{
    add(1, u"Alfa"_s, u"A"_s, 0, 5);
    add(2, u"Beta"_s, u"N"_s, 0, 5);
    add(3, u"Cyril"_s, u"A"_s, 0, 5);
    add(4, u"Dana"_s, u"A"_s, 0, 7);
    ds.setActiveRowsFilter();
    ds.setFiltered(true);
    // A hit also moves the current record to the found row. The edit further down relies on this,
    // so the order of these calls matters.
    const auto foundName = [&](const QVariant& grp) {
        return ds.locate(u"GRP"_s, { grp }) ? ds.value(u"NAME"_s).toString() : QString();
    };
    EXPECT_EQ(foundName(5), u"Alfa"_s);

    ds.first();
    ds.deleteRow();
    EXPECT_EQ(foundName(5), u"Cyril"_s) << "Beta is archived, so not shown";

    // Rows are now Dana, Cyril, Beta. Two of them have group 5, and Cyril comes first although
    // Beta has the lower id.
    ds.sort(u"NAME"_s, Qt::DescendingOrder);
    ds.setFiltered(false);
    EXPECT_EQ(foundName(5), u"Cyril"_s) << "Dana, Cyril, Beta: the first in the shown order";
    EXPECT_EQ(ds.recNo(), 2);

    // The last search left Cyril current, so this moves Cyril from group 5 to 9. Only Beta then
    // remains under 5, and the new key is found even when it is given as the double 9.0.
    ds.edit();
    ds.setValue(u"GRP"_s, 9);
    ds.post();
    EXPECT_EQ(foundName(5), u"Beta"_s);
    EXPECT_EQ(foundName(9.0), u"Cyril"_s);

    // The insert goes before the current record, so Dana has to be made current first. Eva then
    // stands as record 1, ahead of Beta, which has the same group.
    ds.first();
    ds.insert();
    ds.setValue(u"NAME"_s, u"Eva"_s);
    ds.setValue(u"GRP"_s, 5);
    ds.post();
    EXPECT_EQ(foundName(5), u"Eva"_s) << "inserted before Dana";
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(ds.lookup(u"GRP"_s, { 7 }, u"NAME"_s).toString(), u"Dana"_s);
    // No row ever had group 6, so the search fails after all the changes too.
    EXPECT_FALSE(ds.locate(u"GRP"_s, { 6 }));
}

TEST_F(DataSetTest, EditsAppendsInsertsAndDeletes)
{
    QSignalSpy scrolls(&ds, &DataSet::afterScroll);
    EXPECT_EQ(ds.recNo(), 0);
    // A value can be set only between edit, append or insert and the following post or cancel.
    // Here the table is empty and in none of these states.
    EXPECT_THROW(ds.setValue(u"NAME"_s, u"x"_s), DataSetError);
    add(1, u"a"_s);
    add(3, u"c"_s);
    // Moves to "c", the second record, because insert places the new record before the current
    // one. The result is a, b, c with the new record current as number 2.
    ds.first();
    ds.next();
    ds.insert();
    ds.setValue(u"ID"_s, 2);
    ds.setValue(u"NAME"_s, u"b"_s);
    EXPECT_EQ(ds.value(u"NAME"_s).toString(), u"b"_s) << "reads the edited values";
    ds.post();
    EXPECT_EQ(names(ds), (QStringList { u"a"_s, u"b"_s, u"c"_s }));
    EXPECT_EQ(ds.recNo(), 2);

    ds.edit();
    ds.setValue(u"NAME"_s, u"B"_s);
    // Cancel throws away the edited "B", and the posted value "b" is read again.
    ds.cancel();
    EXPECT_EQ(ds.value(u"NAME"_s).toString(), u"b"_s);
    ds.edit();
    ds.setValue(u"AMOUNT"_s, 1234.567);
    ds.post();
    EXPECT_DOUBLE_EQ(ds.value(u"AMOUNT"_s).toDouble(), 1234.57) << "money keeps two decimals";
    // The post above ended the edit, so a further setValue without a new edit is refused.
    EXPECT_THROW(ds.setValue(u"AMOUNT"_s, 1), DataSetError);

    // Deleting "b" makes the following record current. "c" moves up into its place, so recNo stays
    // 2.
    ds.deleteRow();
    EXPECT_EQ(names(ds), (QStringList { u"a"_s, u"c"_s }));
    EXPECT_EQ(ds.recNo(), 2);
    // Valid numbers are 1 to 2 here. Both 7 and 0 must leave the current record alone and not
    // clamp to the nearest one.
    ds.setRecNo(7);
    EXPECT_EQ(ds.recNo(), 2) << "a row number out of range is ignored";
    ds.setRecNo(0);
    EXPECT_EQ(ds.recNo(), 2);

    QStringList walked;
    // The usual loop over a table: eof turns true only when next is called on the last record, so
    // that record is still visited.
    for (ds.first(); !ds.eof(); ds.next())
        walked << ds.value(u"NAME"_s).toString();
    EXPECT_EQ(walked, (QStringList { u"a"_s, u"c"_s }));
    EXPECT_GT(scrolls.count(), 5);

    // With no rows left recNo goes back to 0, and there is no current record for deleteRow to act
    // on.
    ds.clear();
    EXPECT_TRUE(ds.isEmpty());
    EXPECT_EQ(ds.recNo(), 0);
    EXPECT_THROW(ds.deleteRow(), DataSetError);
}

// A value that cannot be held exactly by its column type is refused when it is set, not at post.
// The cases are text with trailing letters, a fraction for an id, an amount too large for money, a
// word for money and a boolean for an integer.
TEST_F(DataSetTest, RejectsValuesThatDoNotFit)
{
    struct Case {
        const char* column;
        QVariant value;
    };
    const Case cases[] = {
        { "ID", u"12a"_s },
        { "ID", 1.5 },
        { "AMOUNT", 1.0e14 },
        { "AMOUNT", u"lots"_s },
        { "GRP", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // Each case opens a new record and cancels it after the failure, so the table must be
        // empty again once the loop is done.
        ds.append();
        EXPECT_THROW(ds.setValue(QString::fromLatin1(c.column), c.value), DataSetError);
        ds.cancel();
    }
    EXPECT_TRUE(ds.isEmpty());
    // The ID is given twice: 1 and the name fit, then "bad" fails. The values already taken must
    // not leave half a record behind, nor may the table stay in an editing state.
    EXPECT_THROW(
        ds.appendRecord({ { u"ID"_s, 1 }, { u"NAME"_s, u"x"_s }, { u"ID"_s, u"bad"_s } }), DataSetError);
    EXPECT_TRUE(ds.isEmpty()) << "a failed record adds nothing";
    EXPECT_EQ(ds.state(), DataSet::State::Browse);
}

TEST_F(DataSetTest, CopiesByColumnNameFromServerTable)
{
    // The source differs from the fixture's columns on purpose: "name" is in lower case, the ID
    // comes as a double, EXTRA has no counterpart and STATE and GRP are missing.
    platform::ResultTable t;
    t.columns = { { .name = u"name"_s, .type = platform::FieldType::WideString },
        { .name = u"ID"_s, .type = platform::FieldType::Double },
        { .name = u"EXTRA"_s, .type = platform::FieldType::Int32 },
        { .name = u"AMOUNT"_s, .type = platform::FieldType::BCD, .scale = 2 } };
    t.rows = { { u"x"_s, 5.0, 1, 10.25 }, { u"y"_s, 6.0, 2, QVariant() } };
    add(1, u"old"_s);
    ds.appendFrom(t);
    EXPECT_EQ(names(ds), (QStringList { u"old"_s, u"x"_s, u"y"_s }));
    // The double 5.0 is stored as a 64-bit integer, since the type is set by the receiving column
    // and not by the source.
    EXPECT_EQ(ds.value(1, u"ID"_s).typeId(), QMetaType::LongLong);
    EXPECT_EQ(ds.value(1, u"ID"_s).toLongLong(), 5);
    EXPECT_DOUBLE_EQ(ds.value(1, u"AMOUNT"_s).toDouble(), 10.25);
    EXPECT_FALSE(ds.value(1, u"STATE"_s).isValid()) << "a missing column stays empty";
    EXPECT_EQ(ds.columnIndex(u"EXTRA"_s), -1) << "an unknown column is dropped";

    // The rows x and y would fit again, but 7.5 is no whole id. The whole call must fail without
    // adding those two first, so the count stays 3.
    t.rows.push_back({ u"z"_s, 7.5, 3, 1.0 });
    EXPECT_THROW(ds.appendFrom(t), DataSetError);
    EXPECT_EQ(ds.recordCount(), 3) << "all or nothing";

    // A DataSet built without columns builds them from the source on the first fill, so EXTRA is
    // kept this time. A BCD field with scale 2 becomes a Money column, and the first row becomes
    // current.
    DataSet fresh;
    t.rows.pop_back();
    fresh.appendFrom(t);
    EXPECT_EQ(fresh.columnCount(), 4) << "an empty table takes the server's columns";
    EXPECT_EQ(fresh.column(u"AMOUNT"_s).type, ColumnType::Money);
    EXPECT_EQ(fresh.recNo(), 1);
}

// Copying takes the source as it is shown, so the archived "b" is left out. Columns are matched by
// name with their types converted, money to float here, and OTHER has no source at all.
TEST_F(DataSetTest, CopiesTheRowsAnotherTableShows)
{
    add(1, u"a"_s, u"A"_s);
    add(2, u"b"_s, u"N"_s);
    add(3, u"c"_s, u"A"_s, 99.99);
    ds.setActiveRowsFilter();
    ds.setFiltered(true);
    DataSet copy({ { .name = u"NAME"_s }, { .name = u"AMOUNT"_s, .type = ColumnType::Float },
        { .name = u"OTHER"_s, .type = ColumnType::DateTime } });
    copy.appendFrom(ds);
    EXPECT_EQ(names(copy), (QStringList { u"a"_s, u"c"_s }));
    EXPECT_DOUBLE_EQ(copy.value(1, u"AMOUNT"_s).toDouble(), 99.99);
}

// A code list refilled from its source: the source's rows replace all of its own, or, when one
// does not fit, none does.
TEST_F(DataSetTest, ReplacesItsRowsWithAnotherTablesAllOrNothing)
{
    add(1, u"a"_s);
    add(2, u"b"_s);
    // The source keeps its ids as floats. 7.0 converts to the id 7, while the 8.5 added later
    // cannot be converted and must stop the whole replacement.
    DataSet source({ { .name = u"ID"_s, .type = ColumnType::Float }, { .name = u"NAME"_s } });
    source.appendRecord({ { u"ID"_s, 7.0 }, { u"NAME"_s, u"x"_s } });
    ds.replaceFrom(source);
    EXPECT_EQ(names(ds), (QStringList { u"x"_s }));
    EXPECT_EQ(ds.value(0, u"ID"_s).toLongLong(), 7);

    source.appendRecord({ { u"ID"_s, 8.5 }, { u"NAME"_s, u"y"_s } }); // no id
    EXPECT_THROW(ds.replaceFrom(source), DataSetError);
    EXPECT_EQ(names(ds), (QStringList { u"x"_s })) << "the rows stay as they were";
}

// A lookup column stores nothing: it takes the key from its own row, finds that key in the other
// table and returns the result column. The filter shows only code 10, yet code 20 must be
// resolved, because lookups search the hidden rows as well.
TEST_F(DataSetTest, LookupColumnsReadAnotherTableArchivedRowsToo)
{
    DataSet states({ { .name = u"CODE"_s, .type = ColumnType::Float }, { .name = u"NAME"_s } });
    states.appendRecord({ { u"CODE"_s, 10 }, { u"NAME"_s, u"Nový"_s } });
    states.appendRecord({ { u"CODE"_s, 20 }, { u"NAME"_s, u"Příprava"_s } });
    states.setFilter([](const DataSet::RowRef& r) { return r.value(u"CODE"_s).toInt() == 10; });
    states.setFiltered(true);
    // The lookup holds a plain pointer to states, so states is declared first and outlives
    // projects. The key types differ too, an id on one side and a float on the other.
    DataSet projects({ { .name = u"ID_STATE"_s, .type = ColumnType::Id },
        { .name = u"STATE_NAME"_s,
            .lookup = platform::Lookup { u"ID_STATE"_s, &states, u"CODE"_s, u"NAME"_s } } });
    projects.appendRecord({ { u"ID_STATE"_s, 20 } });
    // No state has code 30, so the lookup column reads as null and raises no error.
    projects.appendRecord({ { u"ID_STATE"_s, 30 } });
    EXPECT_EQ(projects.value(0, u"STATE_NAME"_s).toString(), u"Příprava"_s);
    EXPECT_FALSE(projects.value(1, u"STATE_NAME"_s).isValid());
    // The row to be edited is hidden by the filter, and record number 2 exists only once the
    // filter is off.
    states.setFiltered(false);
    states.setRecNo(2);
    states.edit();
    states.setValue(u"NAME"_s, u"Realizace"_s);
    states.post();
    EXPECT_EQ(projects.displayText(0, 1), u"Realizace"_s) << "a change of the other table is seen";
    projects.edit();
    // The table is in edit here, so the refusal comes from the column being a lookup and not from
    // a missing edit.
    EXPECT_THROW(projects.setValue(u"STATE_NAME"_s, u"x"_s), DataSetError);
}

// A bulk write in place: the shown row is meant (filtered or not), a lookup keyed on the written
// column sees the new key at once, and what does not fit or is computed is refused.
TEST_F(DataSetTest, PutValueWritesAShownRowInPlace)
{
    add(1, u"Alfa"_s, u"A"_s);
    add(2, u"Beta"_s, u"N"_s);
    add(3, u"Gama"_s, u"A"_s);
    ds.setActiveRowsFilter();
    ds.setFiltered(true);
    DataSet refs({ { .name = u"REF"_s, .type = ColumnType::Integer },
        { .name = u"REF_NAME"_s, .lookup = platform::Lookup { u"REF"_s, &ds, u"GRP"_s, u"NAME"_s } } });
    // The fixture gives every row group 0, so key 5 finds nothing yet. Reading it once before the
    // write also shows that an earlier miss is not remembered.
    refs.appendRecord({ { u"REF"_s, 5 } });
    EXPECT_FALSE(refs.value(0, u"REF_NAME"_s).isValid());
    const int grp = ds.columnIndex(u"GRP"_s);
    ds.putValue(1, grp, 5); // the second shown row is "Gama"
    EXPECT_EQ(refs.value(0, u"REF_NAME"_s).toString(), u"Gama"_s);
    ds.putValue(1, grp, 6);
    EXPECT_FALSE(refs.value(0, u"REF_NAME"_s).isValid()) << "no stale key";
    // Without the filter "Gama" is row 2 and "Beta" row 1. The 6 must be on "Gama" and Beta's 0
    // untouched, which proves that the row number was taken among the shown rows.
    ds.setFiltered(false);
    EXPECT_EQ(ds.value(2, grp).toLongLong(), 6);
    EXPECT_EQ(ds.value(1, grp).toLongLong(), 0);
    // Rows run from 0 to 2, so 3 is out of range. The next two calls fail for other reasons: a
    // text for an integer column, and a write to column 1, which is a lookup.
    EXPECT_THROW(ds.putValue(3, grp, 1), DataSetError);
    EXPECT_THROW(ds.putValue(0, grp, u"x"_s), DataSetError);
    EXPECT_THROW(refs.putValue(0, 1, u"x"_s), DataSetError);
}

// Every kind of cell keeps its value and its nullness through a fill, an edit, an inserted row
// and a deleted neighbour: an empty text is not a null one, false and 0 are not null.
TEST(DataSetCellsTest, KeepValuesAndNullsOfEveryKind)
{
    using platform::DateTime;
    using platform::FieldType;
    // A leap day with a time down to the millisecond shows any loss of precision in storing dates.
    const QVariant day = QVariant::fromValue(*DateTime::fromParts(2024, 2, 29, 23, 59, 58, 7));
    // The id is too large for a double to hold exactly, so a detour through floating point would
    // change it. The blob is given its length of 3 because without it the text would end at the
    // first zero byte.
    const struct {
        const char* what;
        FieldType type;
        int scale;
        QVariant value; // as the server's table brings it
        QVariant read; // as the dataset gives it back
    } kinds[] = {
        { "id", FieldType::Int64, 0, qlonglong(-9007199254740993LL), qlonglong(-9007199254740993LL) },
        { "integer zero", FieldType::Int32, 0, qlonglong(0), qlonglong(0) },
        { "money", FieldType::BCD, 2, 1234567.89, 1234567.89 },
        { "money zero", FieldType::BCD, 2, 0.0, 0.0 },
        { "float", FieldType::Double, 0, -0.125, -0.125 },
        { "text", FieldType::WideString, 0, u"Čtvrť u nádraží"_s, u"Čtvrť u nádraží"_s },
        { "empty text", FieldType::WideString, 0, u""_s, u""_s },
        { "date", FieldType::DateTime, 0, day, day },
        { "false", FieldType::Boolean, 0, false, false },
        { "blob", FieldType::Blob, 0, QByteArray("\0\1x", 3), QByteArray("\0\1x", 3) },
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        platform::ResultTable t;
        t.columns = { { .name = u"N"_s, .type = FieldType::Int32 },
            { .name = u"V"_s, .type = k.type, .scale = k.scale } };
        // Value, null, value: the null in the middle shows that the null marks stay with their
        // rows while the neighbours hold real data.
        t.rows = { { qlonglong(1), k.value }, { qlonglong(2), QVariant() }, { qlonglong(3), k.value } };
        DataSet ds;
        ds.appendFrom(t);
        // Checks nullness first, then the type, then the value. The type needs its own check
        // because QVariant can compare numbers of different types as equal, and a changed type
        // would pass unnoticed.
        const auto same = [&](int row, const QVariant& expected) {
            const QVariant v = ds.value(row, u"V"_s);
            EXPECT_EQ(v.isValid(), expected.isValid()) << "row " << row;
            if (expected.isValid()) {
                EXPECT_EQ(v.metaType(), expected.metaType()) << "row " << row;
                EXPECT_EQ(v, expected) << "row " << row;
            }
        };
        same(0, k.read);
        same(1, QVariant());
        same(2, k.read);

        // Swaps the two states by editing: record 2 goes from null to a value and record 1 from a
        // value to null. Both directions must update the null mark together with the cell.
        ds.setRecNo(2);
        ds.edit();
        ds.setValue(u"V"_s, k.value);
        ds.post();
        ds.setRecNo(1);
        ds.edit();
        ds.setValue(u"V"_s, QVariant());
        ds.post();
        same(0, QVariant());
        same(1, k.read);

        // The insert before record 2 gives the N order 1, 4, 2, 3. Deleting record 1, now the null
        // one, leaves 4, 2, 3, each with a value, so the null mark must go with its row and not
        // stay on the place.
        ds.setRecNo(2);
        ds.insert();
        ds.setValue(u"N"_s, 4);
        ds.setValue(u"V"_s, k.value);
        ds.post();
        ds.setRecNo(1);
        ds.deleteRow();
        ASSERT_EQ(ds.recordCount(), 3);
        EXPECT_EQ(ds.value(0, u"N"_s).toLongLong(), 4);
        same(0, k.read);
        same(1, k.read);
        same(2, k.read);

        ds.appendFrom(t); // more rows after the present ones
        ASSERT_EQ(ds.recordCount(), 6);
        same(3, k.read);
        same(4, QVariant());
        same(5, k.read);
    }
}

// A long list with many repeated texts, sorted again and again, after a delete and an edit: the
// order is the Czech one with ties in their previous order, computed here with Qt's collator.
TEST(DataSetSortTest, SortsRepeatedTextsOfAShuffledListLikeTheCollator)
{
    // The list holds pairs that differ only in case, such as "Čaj" and "čaj", which must count as
    // ties, and pairs that differ in accents, which must not. It also has an empty text, which is
    // not the same as the null name added below.
    const QStringList words { u"chleba"_s, u"Čaj"_s, u"hrách"_s, u"cibule"_s, u"Dýně"_s, u"čaj"_s, u"Řepa"_s,
        u"repa"_s, u"ŽITO"_s, u"zelí"_s, u""_s, u"Rekonstrukce mostu"_s, u"rekonstrukce Mostů"_s,
        u"Rekonstrukce chodníku"_s, u"Rekonstrukce"_s };
    DataSet ds(
        { { .name = u"ID"_s, .type = ColumnType::Id }, { .name = u"NAME"_s, .type = ColumnType::Text } });
    // A fixed seed with unsigned arithmetic, which wraps in a defined way, yields the same list on
    // each run, so a failure can be repeated.
    quint32 seed = 7;
    for (int i = 1; i <= 500; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The remainder runs from 0 to 15 for 15 words. The extra value 15 selects no word and
        // gives the row a null name.
        const qsizetype w = qsizetype((seed >> 16) % quint32(words.size() + 1));
        ds.appendRecord(
            { { u"ID"_s, i }, { u"NAME"_s, w < words.size() ? QVariant(words[w]) : QVariant() } });
    }
    // Puts the ids in descending order first, so that ties by name cannot pass by accident in the
    // order of appending. Record 10 is then id 491; once it is deleted, record 20 is id 480, which
    // gets a text not yet in the list.
    ds.sort(u"ID"_s, Qt::DescendingOrder);
    ds.setRecNo(10);
    ds.deleteRow();
    ds.setRecNo(20);
    ds.edit();
    ds.setValue(u"NAME"_s, u"Ovoce"_s);
    ds.post();

    QCollator qt { QLocale(QLocale::Czech, QLocale::CzechRepublic) };
    qt.setCaseSensitivity(Qt::CaseInsensitive);
    struct Row {
        qlonglong id;
        QVariant name;
    };
    // The expected rows are read after the delete and the edit, in the order of that moment,
    // because this is the previous order that the first sort has to keep among ties.
    std::vector<Row> expected;
    for (int r = 0; r < ds.recordCount(); ++r)
        expected.push_back({ ds.value(r, u"ID"_s).toLongLong(), ds.value(r, u"NAME"_s) });
    // Each pass starts from the result of the one before, in the table and in the expected list
    // alike. Descending is therefore not the ascending list reversed: ties keep their order and
    // only unequal names swap.
    for (const Qt::SortOrder order : { Qt::AscendingOrder, Qt::DescendingOrder, Qt::AscendingOrder }) {
        const int sign = order == Qt::AscendingOrder ? 1 : -1;
        std::stable_sort(expected.begin(), expected.end(), [&](const Row& a, const Row& b) {
            // A null against a text gives 0 - 1 = -1, so nulls come first when ascending and, with
            // the sign turned, last when descending. Two nulls give 0 and count as a tie.
            if (!a.name.isValid() || !b.name.isValid())
                return sign * (int(a.name.isValid()) - int(b.name.isValid())) < 0;
            return sign * qt.compare(a.name.toString(), b.name.toString()) < 0;
        });
        ds.sort(u"NAME"_s, order);
        ASSERT_EQ(ds.recordCount(), int(expected.size()));
        for (int r = 0; r < ds.recordCount(); ++r)
            ASSERT_EQ(ds.value(r, u"ID"_s).toLongLong(), expected[size_t(r)].id) << "row " << r;
    }
}

// Numbers of every sign and size, equal zeros and nulls, on one and on two columns, both ways:
// the order is the one a plain comparison gives, ties in their previous order.
TEST(DataSetSortTest, SortsNumbersLikeAPlainComparison)
{
    // The smallest and largest 64-bit values would overflow a comparison by subtraction, and the
    // last number cannot be told from its neighbour once converted to a double.
    const std::vector<std::optional<qint64>> wholes { std::nullopt, 0, -1, 1, 255, 256, -256, 65536,
        std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), -9007199254740993LL };
    // Very small, very large and negative values are mixed with both zeros. 0.0 and -0.0 differ in
    // their bits but are equal in comparison, so they must end as ties.
    const std::vector<std::optional<double>> reals { std::nullopt, 0.0, -0.0, -1.5, 1.5, 1e-300, -1e300,
        1e300, 2.0, -2.0 };
    DataSet ds({ { .name = u"ID"_s, .type = ColumnType::Id }, { .name = u"W"_s, .type = ColumnType::Integer },
        { .name = u"R"_s, .type = ColumnType::Float } });
    struct Row {
        qint64 id;
        std::optional<qint64> w;
        std::optional<double> r;
    };
    std::vector<Row> rows;
    quint32 seed = 99;
    // Returns an index from 0 to n - 1 and advances the captured seed, so the order of the calls
    // decides the data.
    const auto next = [&seed](size_t n) {
        seed = seed * 1103515245u + 12345u;
        return size_t((seed >> 16) % n);
    };
    for (qint64 id = 1; id <= 400; ++id) {
        // Values in braces are evaluated from left to right, so the whole number is drawn before
        // the real one on any compiler. With only a few values for 400 rows, many ties are
        // certain.
        const Row row { id, wholes[next(wholes.size())], reals[next(reals.size())] };
        rows.push_back(row);
        ds.appendRecord({ { u"ID"_s, id }, { u"W"_s, row.w ? QVariant(*row.w) : QVariant() },
            { u"R"_s, row.r ? QVariant(*row.r) : QVariant() } });
    }
    // Nulls first; -0 and 0 are equal.
    const auto cmp = [](const auto& a, const auto& b) {
        // An empty optional against a filled one gives -1, two empty ones give 0, and neither is
        // dereferenced.
        if (!a || !b)
            return int(bool(a)) - int(bool(b));
        return *a < *b ? -1 : (*b < *a ? 1 : 0);
    };
    const struct {
        QString columns;
        Qt::SortOrder order;
    } sorts[]
        = { { u"W"_s, Qt::AscendingOrder }, { u"R"_s, Qt::DescendingOrder }, { u"R;W"_s, Qt::AscendingOrder },
              { u"W;R"_s, Qt::DescendingOrder }, { u"ID"_s, Qt::DescendingOrder } };
    // Both sides are sorted again from their last result. The final sort is on ID, which has no
    // ties, so it ends at 400 down to 1 whatever came before.
    for (const auto& sort : sorts) {
        SCOPED_TRACE(sort.columns.toStdString());
        const int sign = sort.order == Qt::AscendingOrder ? 1 : -1;
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            // The first column that differs decides, and the direction applies to every column of
            // the list. In "W;R" descending, rows with equal W are ordered by descending R as
            // well.
            for (const QString& c : sort.columns.split(u';')) {
                // An id is never null, but it is wrapped in an optional so that the same
                // comparison serves all three columns.
                const int r = c == u"W" ? cmp(a.w, b.w)
                    : c == u"R"         ? cmp(a.r, b.r)
                                        : cmp(std::optional(a.id), std::optional(b.id));
                if (r != 0)
                    return sign * r < 0;
            }
            return false;
        });
        ds.sort(sort.columns, sort.order);
        for (int r = 0; r < ds.recordCount(); ++r)
            ASSERT_EQ(ds.value(r, u"ID"_s).toLongLong(), rows[size_t(r)].id) << "row " << r;
    }
}

TEST(DataColumnTest, DisplaysByFormat)
{
    // Settings with a decimal point and a comma for thousands, unlike the machine's or the server's.
    platform::FormatSettings c;
    c.decimalSeparator = u'.';
    c.thousandSeparator = u',';
    c.currencyString.clear();
    c.currencyFormat = 1;
    c.negCurrFormat = 5;
    c.dateSeparator = u'.';
    // The slash stands for the date separator set above, so the fifth of March 2024 is shown as
    // 05.03.2024.
    c.shortDateFormat = u"dd/mm/yyyy"_s;
    c.longTimeFormat = u"hh:nn:ss"_s;
    struct Case {
        const char* what;
        Column column;
        QVariant value;
        QString expected;
    };
    // Money is passed as a whole number of hundredths: 123456789 shows as 1,234,567.89 and -5 as
    // -0.05. Zeros in a pattern set the least number of digits, so a longer number is not cut, and
    // the minus sign does not use up a digit, as in -002.5. Midnight is left out of a date, dates
    // never set or before the zero date show as empty, and "A;N" gives the true text first and the
    // false text second.
    const Case cases[] = {
        { "money default", { .type = ColumnType::Money }, 123456789LL, u"1,234,567.89"_s },
        { "money negative", { .type = ColumnType::Money }, -5LL, u"-0.05"_s },
        { "float pattern", { .type = ColumnType::Float, .displayFormat = u"0.##"_s }, 2.5, u"2.5"_s },
        { "float whole", { .type = ColumnType::Float, .displayFormat = u"#,##0.## Kč"_s }, 1000.0,
            u"1,000 Kč"_s },
        { "float plain", { .type = ColumnType::Float }, 0.1, u"0.1"_s },
        { "id plain", { .type = ColumnType::Id }, 1234567LL, u"1234567"_s },
        { "integer padded", { .type = ColumnType::Integer, .displayFormat = u"00000000"_s }, 7LL,
            u"00000007"_s },
        { "integer longer than its pad", { .type = ColumnType::Integer, .displayFormat = u"00000000"_s },
            123456789LL, u"123456789"_s },
        { "float padded", { .type = ColumnType::Float, .displayFormat = u"000.0"_s }, -2.5, u"-002.5"_s },
        { "date", { .type = ColumnType::DateTime },
            QVariant::fromValue(*platform::DateTime::fromParts(2024, 3, 5)), u"05.03.2024"_s },
        { "date and time", { .type = ColumnType::DateTime },
            QVariant::fromValue(*platform::DateTime::fromParts(2024, 3, 5, 14, 7, 9)),
            u"05.03.2024 14:07:09"_s },
        { "date never set", { .type = ColumnType::DateTime }, QVariant::fromValue(platform::DateTime()),
            QString() },
        { "date before the epoch", { .type = ColumnType::DateTime },
            QVariant::fromValue(platform::DateTime::fromMsecs(-86400000)), QString() },
        { "date format", { .type = ColumnType::DateTime, .displayFormat = u"MM/yyyy"_s },
            QVariant::fromValue(*platform::DateTime::fromParts(2024, 3, 5)), u"03/2024"_s },
        { "boolean", { .type = ColumnType::Boolean }, true, u"Ano"_s },
        { "boolean texts", { .type = ColumnType::Boolean, .displayFormat = u"A;N"_s }, false, u"N"_s },
        { "null", { .type = ColumnType::Money }, QVariant(), QString() },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(platform::displayText(k.column, k.value, c), k.expected);
    }
}

} // namespace
