#include "ServerFixture.h"
#include "appserver/store/Collation.h"
#include "appserver/store/Storage.h"

#include <QSqlError>
#include <string_view>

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

// The keys the lists sort by order as the collation does, and the folded copies the lists search
// hold the search text exactly where the server's LIKE finds it.
TEST(CzechCollation, SortKeysAndFoldedTextsAgreeWithTheCollationAndLike)
{
    for (size_t i = 0; i < czechOrder.size(); ++i) {
        for (size_t j = 0; j < czechOrder.size(); ++j) {
            SCOPED_TRACE(czechOrder[i] + " vs " + czechOrder[j]);
            const QByteArray a = appserver::czechKey(q(czechOrder[i]));
            const QByteArray b = appserver::czechKey(q(czechOrder[j]));
            EXPECT_EQ(a < b, i < j);
            EXPECT_EQ(a == b, i == j);
        }
    }
    // Case only where all else is equal, as the collation orders it.
    EXPECT_EQ(appserver::czechKey(u"dal"_s) < appserver::czechKey(u"Dal"_s),
        appserver::compareCzech(u"dal"_s, u"Dal"_s) < 0);
    EXPECT_LT(appserver::czechKey(u"Dal"_s), appserver::czechKey(u"dál"_s));
    struct Case {
        const char16_t* search;
        const char16_t* text;
    } cases[] = { { u"č", u"Čtvrť" }, { u"ČTVRŤ", u"Nová čtvrť" }, { u"ÁD", u"Zahrádky" }, { u"c", u"Čáp" },
        { u"ad", u"Zahrádky" }, { u"", u"cokoli" }, { u"ŽÁBA", u"žába" }, { u"100%", u"100 %" } };
    for (const Case& c : cases) {
        const QString search = QString::fromUtf16(c.search);
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(search.toStdString() + " in " + text.toStdString());
        const QString pattern = u"%"_s + QString(search).replace(u"%"_s, u"\\%"_s) + u"%"_s;
        EXPECT_EQ(appserver::foldCase(text).contains(appserver::foldCase(search)),
            appserver::likeFolded(pattern, text, u'\\'));
    }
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

namespace {

// LIKE by its definition, trying every way a % can stretch: slow, and plainly right.
bool likeByDefinition(std::u16string_view p, std::u16string_view t)
{
    if (p.empty())
        return t.empty();
    if (p[0] == u'%') {
        for (size_t skip = 0; skip <= t.size(); ++skip) {
            if (likeByDefinition(p.substr(1), t.substr(skip)))
                return true;
        }
        return false;
    }
    if (t.empty())
        return false;
    const bool escaped = p[0] == u'\\' && p.size() > 1;
    const char16_t want = escaped ? p[1] : p[0];
    const bool fits = (!escaped && want == u'_') || QChar(want).toCaseFolded() == QChar(t[0]).toCaseFolded();
    return fits && likeByDefinition(p.substr(escaped ? 2 : 1), t.substr(1));
}

} // namespace

// Patterns whose pieces repeat themselves and the text's letters, where a search that goes back to
// the piece's start finds what a single pass has to find by its table; each as LIKE defines it.
TEST(CzechCollation, LikeFindsWhatItsDefinitionFinds)
{
    const char16_t* patterns[] = { u"%aab%", u"%abab%", u"%aAb%", u"a%a", u"%a_b%", u"%ab%ab%", u"ab%",
        u"%ab", u"%\\%%", u"%\\_a%", u"%", u"%%", u"_", u"%abaa%b" };
    const char16_t* texts[] = { u"", u"a", u"aab", u"aaab", u"abaabab", u"ababab", u"AaB", u"abxab", u"a%b",
        u"x_a", u"abaab", u"aabaab", u"ABAAB" };
    for (const char16_t* pattern : patterns) {
        for (const char16_t* text : texts) {
            SCOPED_TRACE(
                QString::fromUtf16(pattern).toStdString() + " on " + QString::fromUtf16(text).toStdString());
            EXPECT_EQ(appserver::likeFolded(QStringView(pattern), QStringView(text), u'\\'),
                likeByDefinition(pattern, text));
        }
    }
    // A text of 200 "€" and a letter in rows of 2,000 "€": found or not in one pass each.
    const QString euros(2000, QChar(0x20AC));
    const QString search = u"%"_s + QString(200, QChar(0x20AC)) + u"x%"_s;
    EXPECT_FALSE(appserver::likeFolded(search, euros));
    EXPECT_TRUE(appserver::likeFolded(search, euros + u"X"_s));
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
    EXPECT_EQ(
        execElsewhere(
            u"INSERT INTO PP_PROJ_PLACE (NAME, CODE, STATE, ORDER_FIELD) VALUES ('bažina', 'CZ', 'A', 1)"_s),
        1);
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), czechOrder.size() + 1);
    const auto names
        = column(result(sid, "TdsnProjectPlaces", "getResultLimit", { 1, 3, "DEFAULT" }), "NAME");
    EXPECT_EQ(names, std::vector<std::string>({ "bažina", "cena", "cukr" }));
}

// The project list sorts and searches names through keys kept beside them: names the server
// writes, and names another program writes, whose keys the server has not computed yet.
TEST_F(CzechListTest, ProjectsSortAndSearchByNameWhoeverWroteThem)
{
    const std::string sid = session("admin");
    const std::vector<std::string> words = shuffled();
    const auto projects = m_storage->read([&](QSqlDatabase& db) {
        std::vector<qint64> ids;
        QSqlQuery r
            = appserver::run(db, u"SELECT ID FROM PP_PROJ ORDER BY ID LIMIT ?"_s, { int(words.size()) });
        while (r.next())
            ids.push_back(r.value(0).toLongLong());
        return ids;
    });
    ASSERT_EQ(projects.size(), words.size());
    const size_t half = words.size() / 2;
    m_storage->write([&](QSqlDatabase& db) {
        for (size_t i = 0; i < half; ++i)
            appserver::run(db, u"UPDATE PP_PROJ SET NAME = ? WHERE ID = ?"_s,
                { u"Zkouška "_s + q(words[i]), projects[i] });
    });
    const auto withoutKeys = [&] {
        return m_storage->read([](QSqlDatabase& db) {
            return appserver::scalar(db,
                u"SELECT COUNT(*) FROM PP_PROJ WHERE NAME IS NOT NULL AND (NAME_CZKEY IS NULL OR NAME_CZFOLD "
                u"IS "
                "NULL)"_s)
                .toInt();
        });
    };
    EXPECT_EQ(withoutKeys(), 0); // the server's writes compute them
    for (size_t i = half; i < words.size(); ++i) {
        EXPECT_EQ(execElsewhere(u"UPDATE PP_PROJ SET NAME = ? WHERE ID = ?"_s,
                      { u"zkouška "_s + q(words[i]), projects[i] }),
            1);
    }
    EXPECT_EQ(withoutKeys(), int(words.size() - half)); // emptied by the trigger, not yet computed
    result(sid, "TdsnProject", "setFiltr", { filter({ { "NAME", "opLike", "ZKOUŠKA" } }), "DEFAULT" });
    result(sid, "TdsnProject", "setOrder", { order({ { "NAME", false } }), "DEFAULT" });
    const Json rows = result(sid, "TdsnProject", "getResult", { "DEFAULT" });
    std::vector<std::string> names;
    for (const Json& name : rows["NAME"])
        names.push_back(name.get<std::string>().substr(std::string("zkouška ").size()));
    EXPECT_EQ(names, czechOrder);
    result(sid, "TdsnProject", "setOrder", { order({ { "NAME", true } }), "DEFAULT" });
    const Json backwards = result(sid, "TdsnProject", "getResult", { "DEFAULT" });
    ASSERT_EQ(backwards["NAME"].size(), czechOrder.size());
    EXPECT_EQ(
        backwards["NAME"][0].get<std::string>().substr(std::string("zkouška ").size()), czechOrder.back());
    result(sid, "TdsnProject", "setFiltr", { filter({ { "NAME", "opLike", "ŠKA ČÁ" } }), "DEFAULT" });
    EXPECT_EQ(result(sid, "TdsnProject", "getResult", { "DEFAULT" })["ID"].size(), 1u);
    // The server's next write computes them.
    m_storage->write([](QSqlDatabase& db) { appserver::run(db, u"UPDATE SYS_PARAM SET VALUE = VALUE"_s); });
    EXPECT_EQ(withoutKeys(), 0);
}
