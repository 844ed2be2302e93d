#include "ServerFixture.h"
#include "appserver/store/Collation.h"
#include "appserver/store/Storage.h"

#include <QSqlError>

using namespace Qt::StringLiterals;

namespace {

// In Czech alphabetical order, worked out by hand: "ch" after "h", č ř š ž after c r s z, length
// marks only where the letters are equal ("dal" < "dál" < "dalek").
const std::vector<std::string> czechOrder = { "cena", "cukr", "čáp", "Čtvrť", "dal", "dál", "dalek", "dům",
    "hrad", "hůl", "chata", "chůze", "ihned", "rak", "řeka", "sova", "šest", "Zahrádky", "žába" };

// The same words in an order far from the right one.
std::vector<std::string> shuffled()
{
    std::vector<std::string> out;
    for (size_t i = 0; i < czechOrder.size(); ++i)
        out.push_back(czechOrder[(i * 7 + 3) % czechOrder.size()]);
    return out;
}

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

TEST(CzechCollation, ComparesByTheCzechAlphabet)
{
    for (size_t i = 0; i + 1 < czechOrder.size(); ++i) {
        SCOPED_TRACE(czechOrder[i] + " < " + czechOrder[i + 1]);
        EXPECT_LT(appserver::compareCzech(q(czechOrder[i]), q(czechOrder[i + 1])), 0);
        EXPECT_GT(appserver::compareCzech(q(czechOrder[i + 1]), q(czechOrder[i])), 0);
    }
    EXPECT_EQ(appserver::compareCzech(u"Čtvrť"_s, u"Čtvrť"_s), 0);
    EXPECT_GT(appserver::compareCzech(u"Zahrádky"_s, u"Čtvrť"_s), 0);
}

TEST(CzechCollation, LikeFoldsEveryLetterButKeepsMarks)
{
    using appserver::likeFolded;
    EXPECT_TRUE(likeFolded(u"%č%", u"Čtvrť"));
    EXPECT_TRUE(likeFolded(u"%ČTVRŤ%", u"Nová čtvrť"));
    EXPECT_TRUE(likeFolded(u"%ÁD%", u"Zahrádky"));
    EXPECT_TRUE(likeFolded(u"%CH%", u"chata"));
    EXPECT_TRUE(likeFolded(u"ž_ba", u"ŽÁBA"));
    EXPECT_FALSE(likeFolded(u"%c%", u"Čáp")); // a háček is another letter, not a case
    EXPECT_FALSE(likeFolded(u"%ad%", u"Zahrádky"));
    EXPECT_FALSE(likeFolded(u"žába", u"žábak"));
    EXPECT_TRUE(likeFolded(u"%", u""));
    EXPECT_TRUE(likeFolded(u"a%b%c", u"AxxBxxC"));
    EXPECT_FALSE(likeFolded(u"a%b%c", u"AxxCxxB"));
    EXPECT_TRUE(likeFolded(u"100\\%", u"100%", u'\\'));
    EXPECT_FALSE(likeFolded(u"100\\%", u"1000", u'\\'));
    EXPECT_TRUE(likeFolded(u"a\\_b", u"A_B", u'\\'));
    EXPECT_FALSE(likeFolded(u"a\\_b", u"axb", u'\\'));
}

class CzechListTest : public ServerFixture {
protected:
    void addWords(const std::string& sid)
    {
        for (const std::string& word : shuffled()) {
            const Json r = result(sid, "TdsnProjectPlaces", "addRecord",
                { record("u_RecProjectPlaces.TProjectPlacesRecord",
                      { { "ID", 0 }, { "Name", word }, { "Code", "CZ" }, { "DefaultValue", "N" },
                          { "OrderField", 1 } }),
                    "DEFAULT", false });
            ASSERT_TRUE(r.is_object());
        }
        result(sid, "TdsnProjectPlaces", "setFiltr", { filter({ { "CODE", "opEqual", "CZ" } }), "DEFAULT" });
    }
};

TEST_F(CzechListTest, ListsSortInCzechOrder)
{
    const std::string sid = session("admin");
    addWords(sid);
    // The default order (order number, then name) and a name order chosen by the user.
    EXPECT_EQ(column(result(sid, "TdsnProjectPlaces", "getResult", { "DEFAULT" }), "NAME"), czechOrder);
    result(sid, "TdsnProjectPlaces", "setOrder", { order({ { "NAME", true } }), "DEFAULT" });
    const auto descending = column(result(sid, "TdsnProjectPlaces", "getResult", { "DEFAULT" }), "NAME");
    EXPECT_EQ(descending, std::vector<std::string>(czechOrder.rbegin(), czechOrder.rend()));
    // Pages of the same list agree with it.
    std::vector<std::string> paged;
    for (int from = 1; from <= int(czechOrder.size()); from += 5) {
        const auto names
            = column(result(sid, "TdsnProjectPlaces", "getResultLimit", { from, 5, "DEFAULT" }), "NAME");
        paged.insert(paged.end(), names.begin(), names.end());
    }
    EXPECT_EQ(paged, descending);
}

TEST_F(CzechListTest, PositionFollowsCzechOrder)
{
    const std::string sid = session("admin");
    addWords(sid);
    result(sid, "TdsnProjectPlaces", "setOrder", { order({ { "NAME", false } }), "DEFAULT" });
    // "chlum" goes after "chata" and before "chůze": the 12th of the 20.
    const Json added = result(sid, "TdsnProjectPlaces", "addRecord",
        { record("u_RecProjectPlaces.TProjectPlacesRecord",
              { { "ID", 0 }, { "Name", "chlum" }, { "Code", "CZ" }, { "DefaultValue", "N" } }),
            "DEFAULT", true });
    EXPECT_EQ(added["fields"]["Position"], 12);
}

TEST_F(CzechListTest, LikeFindsEveryCase)
{
    const std::string sid = session("admin");
    addWords(sid);
    const struct {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        { "č", { "čáp", "Čtvrť" } },
        { "Č", { "čáp", "Čtvrť" } },
        { "ÁD", { "Zahrádky" } },
        { "CH", { "chata", "chůze" } },
        { "ŮL", { "hůl" } },
        { "Ř", { "řeka" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        result(sid, "TdsnProjectPlaces", "setFiltr",
            { filter({ { "CODE", "opEqual", "CZ" }, { "NAME", "opLike", c.text } }), "DEFAULT" });
        EXPECT_EQ(column(result(sid, "TdsnProjectPlaces", "getResult", { "DEFAULT" }), "NAME"), c.names);
        EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), c.names.size());
    }
}

TEST_F(CzechListTest, CodeListsPageFromAnIndex)
{
    // The default order of a code list reads the order numbers from an index; only rows of one
    // number would be sorted by name.
    const QString plan = m_storage->read([](QSqlDatabase& db) {
        QSqlQuery qp = appserver::run(db,
            u"EXPLAIN QUERY PLAN SELECT t.ID FROM PP_PROJ_PLACE t ORDER BY t.ORDER_FIELD, t.NAME COLLATE "
            "CZECH, t.ID"_s);
        QString text;
        while (qp.next())
            text += qp.value(3).toString() + QLatin1Char('\n');
        return text;
    });
    EXPECT_TRUE(plan.contains(u"INDEX"_s)) << plan.toStdString();
    EXPECT_FALSE(plan.contains(u"TEMP B-TREE FOR ORDER BY"_s)) << plan.toStdString();
}

TEST_F(CzechListTest, OtherProgramsStillWriteAndTheServerSeesIt)
{
    const std::string sid = session("admin");
    addWords(sid);
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), czechOrder.size());
    {
        // A connection without the server's collation, like the sqlite3 shell's.
        QSqlDatabase other = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other-program"_s);
        other.setDatabaseName(m_dir.filePath(u"test.sqlite"_s));
        ASSERT_TRUE(other.open());
        QSqlQuery insert(other);
        EXPECT_TRUE(insert.exec(
            u"INSERT INTO PP_PROJ_PLACE (NAME, CODE, STATE, ORDER_FIELD) VALUES ('bažina', 'CZ', 'A', 1)"_s))
            << insert.lastError().text().toStdString();
        insert.finish();
        other.close();
    }
    QSqlDatabase::removeDatabase(u"other-program"_s);
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), czechOrder.size() + 1);
    const auto names
        = column(result(sid, "TdsnProjectPlaces", "getResultLimit", { 1, 3, "DEFAULT" }), "NAME");
    EXPECT_EQ(names, std::vector<std::string>({ "bažina", "cena", "cukr" }));
}
