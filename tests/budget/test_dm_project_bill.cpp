// The budget data module over a scripted server: the three levels under a version, the merges
// after a card saved, the cascades of a delete, the year shifts and the yearly sums.
#include "app/SessionFakes.h"
#include "budget/u_dmProjectBill.h"
#include "lists/u_Pagination.h"
#include "platform/ResultTable.h"
#include "server/u_globalRecord.h"

#include <gtest/gtest.h>
#include <map>

using namespace Qt::StringLiterals;
using platform::DataSet;
using platform::MethodValue;
using platform::ResultTable;

namespace {

// The id identifies the line; src does not, because two lines may draw on one financial source, as
// 11 and 12 both do on 70. The type is "A" for external and "N" for internal.
struct Source {
    qint64 id, cat;
    QString type;
    qint64 don, src;
};
// The field line holds the id of a Source. Neither the category nor the donor is stored here;
// itemTable looks them up through that line.
struct Item {
    qint64 id, line;
    int year;
};
// The field item holds the id of an Item. The amounts req and care are entered at this level only,
// and those of the levels above are summed from them.
struct Cover {
    qint64 id, item;
    QString par, pol;
    double req, care;
};

// The server's side of one budget version (id 900): source lines, items and coverage lines; an
// item's amounts are the sums of its coverage lines, as the server keeps them.
class BudgetServer {
public:
    // The tests change these vectors directly to play a change made on the server. Every table is
    // built from them at the moment of the call, so a change shows in the next answer without
    // further steps.
    std::vector<Source> sources;
    std::vector<Item> items;
    std::vector<Cover> covers;
    // Counts the delRecord calls, so a test can tell one call with a cascade from a call for each
    // child.
    int deletes = 0;

    // The handlers keep a pointer to this object, so it must stay in place for as long as the
    // channel may be called. The getResult handlers ignore their parameters and answer all rows;
    // the getRecord ones take the id from the first parameter, which must be a qint64.
    explicit BudgetServer(FakeServerChannel& channel)
    {
        channel.on(u"TdsnProjectBillSrc.getResult"_s, [this](auto&) { return MethodValue(sourceTable({})); });
        channel.on(u"TdsnProjectBillSrc.getRecord"_s,
            [this](const auto& p) { return MethodValue(sourceTable(std::get<qint64>(p[0]))); });
        channel.on(u"TdsnProjectBillPol.getResult"_s, [this](auto&) { return MethodValue(itemTable({})); });
        channel.on(u"TdsnProjectBillPol.getRecord"_s,
            [this](const auto& p) { return MethodValue(itemTable(std::get<qint64>(p[0]))); });
        channel.on(u"TdsnProjectBillCov.getResult"_s, [this](auto&) { return MethodValue(coverTable({})); });
        channel.on(u"TdsnProjectBillCov.getRecord"_s,
            [this](const auto& p) { return MethodValue(coverTable(std::get<qint64>(p[0]))); });
        // The module name is captured as a pointer, which stays valid because it points to a
        // string literal and not to the loop's own storage.
        for (const char* module : { "TdsnProjectBillSrc", "TdsnProjectBillPol", "TdsnProjectBillCov" })
            channel.on(QString::fromLatin1(module) + u".delRecord"_s, [this, module](const auto& p) {
                // A delete sends the whole record as JSON with the id under fields and Id, unlike
                // getRecord, which gets the bare number.
                const qint64 id
                    = std::get<nlohmann::ordered_json>(p[0])["fields"]["Id"].template get<qint64>();
                ++deletes;
                // Only the named row goes; its children stay in the vectors. A test that deletes a
                // parent must erase the children itself before asking for their tables, because
                // those look up the parent and expect to find it.
                if (QByteArray(module) == "TdsnProjectBillSrc")
                    std::erase_if(sources, [id](const Source& s) { return s.id == id; });
                else if (QByteArray(module) == "TdsnProjectBillPol")
                    std::erase_if(items, [id](const Item& i) { return i.id == id; });
                else
                    std::erase_if(covers, [id](const Cover& c) { return c.id == id; });
                TResultRecord answer;
                answer.ID = id;
                return MethodValue(TResultRecord::ToJSON(&answer));
            });
        channel.on(u"TdsnProjectBillPol.pushYear"_s, [this](const auto& p) { return shift(p, +1); });
        channel.on(u"TdsnProjectBillPol.popYear"_s, [this](const auto& p) { return shift(p, -1); });
    }

    // The line must exist, since the result of the search is dereferenced as it is.
    const Source& sourceOf(qint64 line) const
    {
        return *std::find_if(
            sources.begin(), sources.end(), [line](const Source& s) { return s.id == line; });
    }
    double itemAmount(qint64 item, bool care = false) const
    {
        double s = 0;
        for (const Cover& c : covers)
            if (c.item == item)
                s += care ? c.care : c.req;
        return s;
    }

private:
    // The answer carries no value, so the caller learns the new year only by reading the item
    // again. An unknown id changes nothing and is answered the same way.
    MethodValue shift(const std::vector<MethodValue>& p, int by)
    {
        const qint64 id = std::get<qint64>(p[0]);
        for (Item& i : items)
            if (i.id == id)
                i.year += by;
        return platform::NoValue {};
    }
    static ResultTable table(std::vector<platform::ResultColumn> columns)
    {
        ResultTable t;
        t.columns = std::move(columns);
        return t;
    }
    static platform::ResultColumn col(
        const QString& name, platform::FieldType type = platform::FieldType::Int64)
    {
        return { name, type };
    }
    // Without an id the table holds every line; with one it holds that line, or no row if the id
    // is unknown. COST_REQ is summed over the line's items, which are themselves sums of their
    // coverage lines, so it is 0 for a line without items.
    ResultTable sourceTable(std::optional<qint64> only) const
    {
        ResultTable t = table({ col(u"ID"_s), col(u"ID_BUDG"_s), col(u"ID_CAT"_s),
            col(u"EXTERNAL_SRC"_s, platform::FieldType::WideString), col(u"ID_DON"_s), col(u"ID_SRC"_s),
            col(u"ID_PHASE"_s), col(u"COST_REQ"_s, platform::FieldType::Double) });
        for (const Source& s : sources)
            if (!only || *only == s.id) {
                double req = 0;
                for (const Item& i : items)
                    if (i.line == s.id)
                        req += itemAmount(i.id);
                t.rows.push_back({ s.id, qint64(900), s.cat, s.type, s.don, s.src, qint64(1), req });
            }
        return t;
    }
    ResultTable itemTable(std::optional<qint64> only) const
    {
        ResultTable t = table({ col(u"ID"_s), col(u"ID_SRC"_s), col(u"POL_YEAR"_s), col(u"ID_CAT"_s),
            col(u"EXTERNAL_SRC"_s, platform::FieldType::WideString), col(u"ID_DON"_s), col(u"SRC_ID_SRC"_s),
            col(u"COST_REQ"_s, platform::FieldType::Double),
            col(u"COST_CARE"_s, platform::FieldType::Double) });
        for (const Item& i : items)
            if (!only || *only == i.id) {
                const Source& s = sourceOf(i.line);
                t.rows.push_back({ i.id, i.line, qint64(i.year), s.cat, s.type, s.don, s.src,
                    itemAmount(i.id), itemAmount(i.id, true) });
            }
        return t;
    }
    ResultTable coverTable(std::optional<qint64> only) const
    {
        ResultTable t = table({ col(u"ID"_s), col(u"ID_POL"_s), col(u"ID_SRC"_s),
            col(u"COVER_PAR"_s, platform::FieldType::WideString),
            col(u"COVER_POL"_s, platform::FieldType::WideString),
            col(u"COST_REQ"_s, platform::FieldType::Double),
            col(u"COST_CARE"_s, platform::FieldType::Double) });
        for (const Cover& c : covers)
            if (!only || *only == c.id) {
                // The coverage line's item must still be present, because the iterator is
                // dereferenced unchecked. It supplies the id of the source line, which a Cover
                // does not hold.
                const Item& i = *std::find_if(
                    items.begin(), items.end(), [&](const Item& x) { return x.id == c.item; });
                t.rows.push_back({ c.id, c.item, i.line, c.par, c.pol, c.req, c.care });
            }
        return t;
    }
};

class BillModule : public testing::Test {
protected:
    void SetUp() override
    {
        session.setTestLogin({ u"Role_Admin"_s });
        // Category 1 external: donor 5 with lines 11 and 12 of the same financial source 70 and
        // line 13 of source 71; donor 6 with line 14. Category 1 internal: line 15. Category 2:
        // line 16.
        server.sources = { { 11, 1, u"A"_s, 5, 70 }, { 12, 1, u"A"_s, 5, 70 }, { 13, 1, u"A"_s, 5, 71 },
            { 14, 1, u"A"_s, 6, 72 }, { 15, 1, u"N"_s, 8, 80 }, { 16, 2, u"A"_s, 5, 70 } };
        qint64 item = 100;
        qint64 cover = 1000;
        for (const Source& s : server.sources)
            for (int year = 2025; year <= 2027; ++year) {
                if ((s.id + year) % 4 == 0)
                    continue; // some years without an item
                server.items.push_back({ ++item, s.id, year });
                for (int k = 0; k < 2; ++k)
                    server.covers.push_back({ ++cover, item, QString::number(2219 - k), u"6121"_s,
                        double(s.id * 1000 + year % 100 * 10 + k) + 0.5, double(k) });
            }
        // The version must be in its list before the levels below are loaded.
        dm.mdProjectBill->appendRecord({ { u"ID"_s, 900 }, { u"ID_VER"_s, 77 }, { u"VERSION"_s, 1 } });
        dm.loadBillPol();
    }

    // What the server holds, summed straight from its lines.
    double expected(int year, std::optional<qint64> cat, std::optional<QString> type,
        std::optional<qint64> don, std::optional<qint64> src) const
    {
        double s = 0;
        for (const Item& i : server.items) {
            const Source& line = server.sourceOf(i.line);
            if (i.year == year && (!cat || *cat == line.cat) && (!type || *type == line.type)
                && (!don || *don == line.don) && (!src || *src == line.src))
                s += server.itemAmount(i.id);
        }
        return s;
    }

    // Compares each of the module's sums with one computed from the server's vectors. The range
    // runs one year past the data on both sides: 2024 and 2028 are empty at first, and an item
    // shifted forward from 2027 lands in 2028. Combinations without any line, such as category 2
    // with type "N", must give 0. Tests call it after a change to show that the sums follow
    // without a reload.
    void checkSums()
    {
        for (int year = 2024; year <= 2028; ++year) {
            SCOPED_TRACE(year);
            EXPECT_DOUBLE_EQ(dm.sumBillYear(year, u"COST_REQ"_s), expected(year, {}, {}, {}, {}));
            for (qint64 cat : { 1, 2 }) {
                EXPECT_DOUBLE_EQ(
                    dm.sumBillYearByCat(year, cat, u"COST_REQ"_s), expected(year, cat, {}, {}, {}));
                for (const QString& type : { u"A"_s, u"N"_s }) {
                    EXPECT_DOUBLE_EQ(dm.sumBillYearByCatType(year, cat, type, u"COST_REQ"_s),
                        expected(year, cat, type, {}, {}));
                    for (qint64 don : { 5, 6, 8 })
                        EXPECT_DOUBLE_EQ(dm.sumBillYearByCatTypeDon(year, cat, type, don, u"COST_REQ"_s),
                            expected(year, cat, type, don, {}));
                    for (qint64 src : { 70, 71, 72, 80 })
                        EXPECT_DOUBLE_EQ(dm.sumBillYearByCatTypeSrc(year, cat, type, src, u"COST_REQ"_s),
                            expected(year, cat, type, {}, src));
                }
            }
        }
    }

    // Reads by row number instead of moving the cursor, because a move in mdBillSrc would filter
    // the levels below anew. Rows hidden by a filter are not included.
    static std::vector<qint64> ids(const DataSet* table, const QString& column = u"ID"_s)
    {
        std::vector<qint64> v;
        for (int row = 0; row < table->recordCount(); ++row)
            v.push_back(table->value(row, column).toLongLong());
        return v;
    }
    std::vector<qint64> serverItemsOf(qint64 line) const
    {
        std::vector<qint64> v;
        for (const Item& i : server.items)
            if (i.line == line)
                v.push_back(i.id);
        return v;
    }

    // The order of these three members matters. The server registers its handlers on the session's
    // channel, and the module works over the same session; destruction runs backwards, so the
    // module goes while both are still there.
    TestSession session;
    BudgetServer server { *session.channel };
    TdmProjectBill dm { session, 7, 77 };
};

} // namespace

TEST_F(BillModule, LoadsTheLevelsWithEachFilteredToItsParent)
{
    ASSERT_EQ(dm.mdBillSrc->recordCount(), 6);
    EXPECT_EQ(dm.mdTempBillSrc->recordCount(), 6);
    EXPECT_EQ(dm.mdTempSrc->recordCount(), 6);
    // The mdTemp lists are not narrowed to the current line: this one holds all 14 items, while
    // mdBillPol shows only those of one line.
    EXPECT_EQ(dm.mdTempBillPol->recordCount(), int(server.items.size()));
    // Sorted by category, type, donor and financial source.
    EXPECT_EQ(ids(dm.mdBillSrc), (std::vector<qint64> { 11, 12, 13, 14, 15, 16 }));
    for (int row = 1; row <= 6; ++row) {
        // setRecNo counts from 1, whereas value(row, column) counts from 0. Moving to a line is
        // all it takes to filter the items and, through the first of them, the coverage lines.
        dm.mdBillSrc->setRecNo(row);
        const qint64 line = dm.mdBillSrc->value(u"ID"_s).toLongLong();
        SCOPED_TRACE(line);
        auto shown = ids(dm.mdBillPol);
        auto held = serverItemsOf(line);
        // The server's ids already rise, so only the shown ones need sorting before the two are
        // compared.
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, held);
        // Items by year, coverage lines of the first item only.
        for (int i = 1; i < dm.mdBillPol->recordCount(); ++i)
            EXPECT_LT(dm.mdBillPol->value(i - 1, u"POL_YEAR"_s).toInt(),
                dm.mdBillPol->value(i, u"POL_YEAR"_s).toInt());
        const qint64 first = dm.mdBillPol->value(u"ID"_s).toLongLong();
        for (qint64 pol : ids(dm.mdBillCov, u"ID_POL"_s))
            EXPECT_EQ(pol, first);
        EXPECT_EQ(dm.mdBillCov->recordCount(), 2);
    }
    checkSums();
}

TEST_F(BillModule, AVersionWithoutLinesSumsToZero)
{
    // All three vectors are cleared together, since an item without its line could not be
    // answered.
    server.sources.clear();
    server.items.clear();
    server.covers.clear();
    dm.loadBillPol();
    EXPECT_TRUE(dm.mdBillSrc->isEmpty());
    EXPECT_TRUE(dm.mdBillPol->isEmpty());
    EXPECT_TRUE(dm.mdBillCov->isEmpty());
    EXPECT_EQ(dm.sumBillYear(2025, u"COST_REQ"_s), 0);
    const pivot::Table t = dm.billPivot();
    EXPECT_EQ(t.yearCount, 0);
    // Even without any year or line the pivot keeps one row.
    ASSERT_EQ(t.rows.size(), 1u);
}

// Lines 11 and 12 carry the same financial source under one donor: each pivot row shows its
// own items, and the rows add up to the donor's subtotal.
TEST_F(BillModule, PivotRowsOfTwoLinesOfOneSourceAddUpToTheDonor)
{
    const pivot::Table t = dm.billPivot();
    ASSERT_EQ(t.firstYear, 2025);
    ASSERT_EQ(t.yearCount, 3);
    std::map<qint64, const pivot::Row*> rows;
    // The pointers refer into t.rows, which is constant and therefore never reallocated while they
    // are used.
    const pivot::Row* donor5 = nullptr;
    for (const pivot::Row& r : t.rows) {
        if (r.kind == pivot::Row::LineRow)
            rows[r.line] = &r;
        // The rows follow the order category, type, donor, so the first subtotal of level 2
        // belongs to donor 5 in category 1, external. Donor 5 comes again in category 2, which is
        // why later matches are ignored.
        if (r.kind == pivot::Row::Subtotal && r.level == 2 && !donor5)
            donor5 = &r;
    }
    ASSERT_TRUE(donor5);
    for (int y = 0; y < 3; ++y) {
        const int year = 2025 + y;
        double line11 = 0;
        double line12 = 0;
        for (const Item& i : server.items) {
            if (i.year != year)
                continue;
            if (i.line == 11)
                line11 += server.itemAmount(i.id);
            if (i.line == 12)
                line12 += server.itemAmount(i.id);
        }
        EXPECT_DOUBLE_EQ(rows.at(11)->years[size_t(y)], line11) << year;
        EXPECT_DOUBLE_EQ(rows.at(12)->years[size_t(y)], line12) << year;
        EXPECT_DOUBLE_EQ(
            rows.at(11)->years[size_t(y)] + rows.at(12)->years[size_t(y)] + rows.at(13)->years[size_t(y)],
            donor5->years[size_t(y)])
            << year;
        EXPECT_DOUBLE_EQ(
            donor5->years[size_t(y)], dm.sumBillYearByCatTypeDon(year, 1, u"A"_s, 5, u"COST_REQ"_s));
    }
}

TEST_F(BillModule, DeletingASourceLineTakesItsItemsAndCoversEverywhere)
{
    dm.mdBillSrc->locate(u"ID"_s, { 13 });
    const auto gone = serverItemsOf(13);
    dm.delBillSrc(13);
    // One call is enough: the items and coverage lines must not be deleted by calls of their own.
    EXPECT_EQ(server.deletes, 1);
    // The server keeps the cascade itself; the lists must follow without a reload.
    std::erase_if(server.items, [](const Item& i) { return i.line == 13; });
    std::erase_if(
        server.covers, [&](const Cover& c) { return std::count(gone.begin(), gone.end(), c.item) > 0; });
    EXPECT_EQ(ids(dm.mdTempBillSrc), (std::vector<qint64> { 11, 12, 14, 15, 16 }));
    EXPECT_EQ(ids(dm.mdTempSrc), (std::vector<qint64> { 11, 12, 14, 15, 16 }));
    for (qint64 item : ids(dm.mdTempBillPol))
        EXPECT_EQ(std::count(gone.begin(), gone.end(), item), 0);
    // The filter shows only the current item's coverage lines, so leftovers of another item would
    // stay hidden behind it. It is switched on again afterwards because the cursor checks and
    // later moves rely on it.
    dm.mdBillCov->setFiltered(false);
    for (qint64 item : ids(dm.mdBillCov, u"ID_POL"_s))
        EXPECT_EQ(std::count(gone.begin(), gone.end(), item), 0);
    dm.mdBillCov->setFiltered(true);
    // The cursor stays at the deleted line's place.
    EXPECT_EQ(dm.mdBillSrc->value(u"ID"_s).toLongLong(), 14);
    checkSums();
}

TEST_F(BillModule, DeletingTheLastLineLeavesTheCursorOnTheNewLast)
{
    // No line follows 16, so after the delete the cursor has to fall back to 15.
    dm.mdBillSrc->last();
    dm.delBillSrc(16);
    EXPECT_EQ(dm.mdBillSrc->recordCount(), 5);
    EXPECT_EQ(dm.mdBillSrc->value(u"ID"_s).toLongLong(), 15);
}

TEST_F(BillModule, DeletingAnItemTakesItsCovers)
{
    dm.mdBillSrc->locate(u"ID"_s, { 14 });
    const qint64 item = dm.mdBillPol->value(u"ID"_s).toLongLong();
    const int before = dm.mdBillPol->recordCount();
    dm.delBillPol(item);
    std::erase_if(server.covers, [item](const Cover& c) { return c.item == item; });
    EXPECT_EQ(dm.mdBillPol->recordCount(), before - 1);
    dm.mdBillCov->setFiltered(false);
    for (qint64 pol : ids(dm.mdBillCov, u"ID_POL"_s))
        EXPECT_NE(pol, item);
    checkSums();
}

TEST_F(BillModule, AFailedDeleteKeepsEverything)
{
    // The refusal must reach the caller as an exception before any list is touched, so the counts
    // and sums below are those from before the call.
    session.channel->fail(u"TdsnProjectBillSrc.delRecord"_s, 500, u"Chyba: zamčeno"_s);
    EXPECT_THROW(dm.delBillSrc(11), std::exception);
    EXPECT_EQ(dm.mdBillSrc->recordCount(), 6);
    EXPECT_EQ(dm.mdTempBillPol->recordCount(), int(server.items.size()));
    checkSums();
}

TEST_F(BillModule, AddingACoverReReadsTheItemButNotTheLine)
{
    dm.mdBillSrc->locate(u"ID"_s, { 12 });
    const qint64 item = dm.mdBillPol->value(u"ID"_s).toLongLong();
    const double lineBefore = dm.mdBillSrc->value(u"COST_REQ"_s).toDouble();
    // Put straight into the server's data, as if a card had just saved it. The item is 103, whose
    // req rises from 24502 to 24752.25 and whose care rises from 1 to 4.
    server.covers.push_back({ 5000, item, u"0001"_s, u"5169"_s, 250.25, 3 });
    dm.addCovPol(5000);
    EXPECT_EQ(dm.mdBillCov->value(u"ID"_s).toLongLong(), 5000);
    // Sorted by paragraph: "0001" comes first.
    EXPECT_EQ(dm.mdBillCov->recNo(), 1);
    EXPECT_DOUBLE_EQ(dm.mdBillPol->value(u"COST_REQ"_s).toDouble(), server.itemAmount(item));
    EXPECT_DOUBLE_EQ(dm.mdBillPol->value(u"COST_CARE"_s).toDouble(), server.itemAmount(item, true));
    // The items are held in two lists, so the re-read amounts have to reach this copy too.
    ASSERT_TRUE(dm.mdTempBillPol->locate(u"ID"_s, { item }));
    EXPECT_DOUBLE_EQ(dm.mdTempBillPol->value(u"COST_REQ"_s).toDouble(), server.itemAmount(item));
    // The line keeps its old total until the next load, although the server would now answer a
    // higher one. The yearly sums checked next do include the new amount, so they cannot rest on
    // this column.
    EXPECT_DOUBLE_EQ(dm.mdBillSrc->value(u"COST_REQ"_s).toDouble(), lineBefore);
    checkSums();
}

TEST_F(BillModule, AnUpdatedCoverStandsLastUntilTheNextLoad)
{
    dm.mdBillSrc->locate(u"ID"_s, { 15 });
    // Row 0 is the line with paragraph 2218, which sorts before 2219 although it was created
    // second.
    const qint64 first = dm.mdBillCov->value(0, u"ID"_s).toLongLong();
    for (Cover& c : server.covers)
        if (c.id == first)
            c.req += 1000;
    // The amount changed and the paragraph did not, so sorting alone would leave the row first. It
    // is expected last instead, with the cursor on it, and the load further down brings the sorted
    // order back.
    dm.updCovPol(first);
    ASSERT_EQ(dm.mdBillCov->recordCount(), 2);
    EXPECT_EQ(dm.mdBillCov->value(1, u"ID"_s).toLongLong(), first);
    EXPECT_EQ(dm.mdBillCov->value(u"ID"_s).toLongLong(), first);
    checkSums();
    dm.loadBillPol();
    dm.mdBillSrc->locate(u"ID"_s, { 15 });
    EXPECT_EQ(dm.mdBillCov->value(0, u"ID"_s).toLongLong(), first);
}

TEST_F(BillModule, YearShiftsMoveTheItemAndKeepTheCursorOnIt)
{
    struct Case {
        const char* what;
        void (TdmProjectBill::*shift)(qint64);
        int by;
    };
    const Case cases[]
        = { { "forward", &TdmProjectBill::pushPolYear, 1 }, { "back", &TdmProjectBill::popPolYear, -1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dm.mdBillSrc->locate(u"ID"_s, { 16 });
        dm.mdBillPol->last();
        const qint64 item = dm.mdBillPol->value(u"ID"_s).toLongLong();
        // Read before the shift, because afterwards the row already shows the new year.
        const int year = dm.mdBillPol->value(u"POL_YEAR"_s).toInt();
        (dm.*c.shift)(item);
        EXPECT_EQ(dm.mdBillPol->value(u"ID"_s).toLongLong(), item);
        EXPECT_EQ(dm.mdBillPol->value(u"POL_YEAR"_s).toInt(), year + c.by);
        ASSERT_TRUE(dm.mdTempBillPol->locate(u"ID"_s, { item }));
        EXPECT_EQ(dm.mdTempBillPol->value(u"POL_YEAR"_s).toInt(), year + c.by);
        checkSums();
    }
}

TEST_F(BillModule, AnotherVersionEmptiesTheLowerLists)
{
    int resets = 0;
    dm.onResetBillFull = [&] { ++resets; };
    dm.mdProjectBill->appendRecord({ { u"ID"_s, 901 }, { u"ID_VER"_s, 77 }, { u"VERSION"_s, 2 } });
    // Going back to version 900 does not bring its lines back. A change of version only empties
    // the lower lists, and filling them takes a call of loadBillPol.
    dm.mdProjectBill->first();
    EXPECT_TRUE(dm.mdBillSrc->isEmpty());
    EXPECT_TRUE(dm.mdBillPol->isEmpty());
    EXPECT_TRUE(dm.mdBillCov->isEmpty());
    // Appending and moving may each count as a change of version, so the number of calls is left
    // open as long as there is one.
    EXPECT_GE(resets, 1);
}
