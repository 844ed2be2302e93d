#include "ServerFixture.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/RecordWriter.h"
#include "appserver/store/UserIdentity.h"

#include <QSqlQuery>
#include <map>

namespace {

Json place(const std::string& name, const std::string& code, std::int64_t id = 0)
{
    return { { "type", "u_RecProjectPlaces.TProjectPlacesRecord" }, { "id", 1 },
        { "fields",
            { { "ID", id }, { "Name", name }, { "Code", code }, { "DefaultValue", "N" }, { "State", "" },
                { "OrderField", 0 } } } };
}

} // namespace

using WriteTest = ServerFixture;

TEST_F(WriteTest, ArchiveAndRenew)
{
    const std::string sid = session("admin");
    result(sid, "TdsnProjectPlaces", "setOrder", { order({ { "NAME", false } }), "DEFAULT" });
    const Json archived
        = result(sid, "TdsnProjectPlaces", "delRecord", { place("", "", 3), "DEFAULT", true });
    EXPECT_EQ(archived["fields"]["ID"], 3);
    EXPECT_EQ(archived["fields"]["Position"], 3); // the row stays in the list, archived
    Json row = result(sid, "TdsnProjectPlaces", "getRecord", { 3 });
    EXPECT_EQ(column(row, "STATE"), std::vector<std::string>({ "N" }));
    EXPECT_EQ(column(row, "NAME"), std::vector<std::string>({ "Kormidov - Dolní Ves" }));

    result(sid, "TdsnProjectPlaces", "setFiltr", { filter({ { "STATE", "opEqual", "A" } }), "DEFAULT" });
    const Json renewed
        = result(sid, "TdsnProjectPlaces", "undelRecord", { place("", "", 3), "DEFAULT", true });
    EXPECT_EQ(renewed["fields"]["Position"], 3);
    row = result(sid, "TdsnProjectPlaces", "getRecord", { 3 });
    EXPECT_EQ(column(row, "STATE"), std::vector<std::string>({ "A" }));

    const Reply missing
        = call(sid, "TdsnProjectPlaces", "delRecord", { place("", "", 999), "DEFAULT", true });
    EXPECT_EQ(missing.status, 500);
    EXPECT_EQ(missing.errorCode(), 4);
}

TEST_F(WriteTest, UpdateKeepsFieldsTheRecordLeavesOutAndOneDefault)
{
    const std::string sid = session("admin");
    const Json partial
        = record("u_RecProjectPlaces.TProjectPlacesRecord", { { "ID", 2 }, { "DefaultValue", "A" } });
    result(sid, "TdsnProjectPlaces", "updRecord", { partial, "DEFAULT", false });
    const Json all = result(sid, "TdsnProjectPlaces", "getResult", { "DEFAULT" });
    EXPECT_EQ(column(all, "NAME")[1], "Kormidov - Horní Předměstí");
    EXPECT_EQ(column(all, "CODE")[1], "HP");
    EXPECT_EQ(column(all, "DEFAULT_VALUE"), std::vector<std::string>({ "N", "A", "N", "N", "N", "N", "N" }));
}

TEST_F(WriteTest, RightsAreChecked)
{
    const std::string novak = session("novak");
    EXPECT_EQ(
        result(novak, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 7); // reading needs only a login
    for (const char* method : { "addRecord", "updRecord", "delRecord", "undelRecord" }) {
        SCOPED_TRACE(method);
        const Reply r = call(novak, "TdsnProjectPlaces", method, { place("Nové", "NV", 1), "DEFAULT", true });
        EXPECT_EQ(r.status, 500);
        EXPECT_EQ(r.errorCode(), 3);
        EXPECT_NE(r.error().find("Role_Place_"), std::string::npos);
    }
    EXPECT_EQ(call(novak, "TdsnSystem", "setProfile",
                  Json::array({ record("u_recProfile.TAuthProfileRecord", { { "ID", 2 } }) }))
                  .errorCode(),
        3);
    EXPECT_EQ(column(result(novak, "TdsnProjectPlaces", "getRecord", { 1 }), "NAME"),
        std::vector<std::string>({ "Kormidov - centrum" }));
}

TEST_F(WriteTest, SqlLookingInputIsPlainText)
{
    const std::string sid = session("admin");
    const std::string evil = "x'); DROP TABLE PP_PROJ_PLACE; -- 100% _a_ \\";
    const Json added = result(sid, "TdsnProjectPlaces", "addRecord", { place(evil, "Z'Z"), "DEFAULT", true });
    const auto id = added["fields"]["ID"].get<std::int64_t>();
    EXPECT_EQ(column(result(sid, "TdsnProjectPlaces", "getRecord", { id }), "NAME"),
        std::vector<std::string>({ evil }));

    for (const auto& f : { filter({ { "LIKE", "opLike", "DROP TABLE" } }),
             filter({ { "LIKE", "opLike", "100%" } }), filter({ { "NAME", "opEqual", evil } }),
             filter({ { "CODE", "opIn", "'Z''Z'" } }), filter({ { "LIKE", "opLike", "_a_ \\" } }) }) {
        result(sid, "TdsnProjectPlaces", "setFiltr", { f, "DEFAULT" });
        EXPECT_EQ(column(result(sid, "TdsnProjectPlaces", "getResult", { "DEFAULT" }), "NAME"),
            std::vector<std::string>({ evil }))
            << f.dump();
    }
    // Wildcards in the search text are letters, not patterns.
    result(sid, "TdsnProjectPlaces", "setFiltr", { filter({ { "LIKE", "opLike", "%" } }), "DEFAULT" });
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 1);
    result(sid, "TdsnProjectPlaces", "setFiltr", { filter({}), "DEFAULT" });
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 8);
}

TEST_F(WriteTest, AuditColumnsNameTheWriter)
{
    const std::string sid = session("admin");
    const Json r = result(sid, "TdsnProjectDeciType", "addRecord",
        { record("u_RecX.TDeciTypeRecord", { { "Name", "Nařízení" } }), "DEFAULT", false });
    const Json row = result(sid, "TdsnProjectDeciType", "getRecord", Json::array({ r["fields"]["ID"] }));
    EXPECT_EQ(column(row, "CREATE_PERSON_NAME"), std::vector<std::string>({ "Správce Systému" }));
    EXPECT_EQ(column(row, "CHANGE_ID_AUTH"), std::vector<std::string>({ "1" }));
    EXPECT_EQ(column(row, "STATE"), std::vector<std::string>({ "A" }));
}

// A column kept when blank: an update that sends it empty or blank leaves the stored text, one that
// sends a text changes it; an add stores what it is given, and other columns blank as sent.
TEST_F(WriteTest, AnUpdateSendingABlankKeptColumnLeavesItStored)
{
    appserver::Module m;
    m.name = u"TestKept"_s;
    m.table = u"T_KEPT"_s;
    m.columns = { appserver::idColumn(), appserver::text(u"NAME"_s, 100),
        appserver::keptWhenBlank(appserver::memo(u"NOTE"_s, 100)) };
    appserver::UserIdentity admin;
    admin.authId = 1;
    const auto write = [&](appserver::WriteKind kind, const Json& fields) {
        return m_storage->write([&](QSqlDatabase& db) {
            return appserver::writeRecord(db, m, kind, record("u_RecTest.TKeptRecord", fields), admin);
        });
    };
    const auto stored = [&](qint64 id) {
        return m_storage->read([&](QSqlDatabase& db) {
            QSqlQuery q = appserver::run(db,
                u"SELECT COALESCE(NAME, '<null>'), COALESCE(NOTE, '<null>') FROM T_KEPT WHERE ID = ?"_s,
                { id });
            q.next();
            return std::pair(q.value(0).toString().toStdString(), q.value(1).toString().toStdString());
        });
    };
    exec(u"CREATE TABLE T_KEPT (ID INTEGER PRIMARY KEY, NAME TEXT, NOTE TEXT)"_s, {});
    const qint64 id
        = write(appserver::WriteKind::Add, { { "ID", 0 }, { "Name", "Smlouva" }, { "Note", "Poznámka" } });
    const qint64 blankOnAdd
        = write(appserver::WriteKind::Add, { { "ID", 0 }, { "Name", "Jiná" }, { "Note", "" } });
    EXPECT_EQ(stored(blankOnAdd), std::pair(std::string("Jiná"), std::string("")));
    struct Case {
        const char* what;
        Json note;
        const char* name;
        const char* expectedNote;
    };
    const Case cases[] = {
        { "empty", "", "Smlouva 2", "Poznámka" },
        { "blanks and a line end", " \t\n ", "Smlouva 3", "Poznámka" },
        { "null", nullptr, "Smlouva 4", "Poznámka" },
        { "a text", "Nová poznámka", "", "Nová poznámka" },
        { "empty after a change", "", "Smlouva 5", "Nová poznámka" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(appserver::WriteKind::Update, { { "ID", id }, { "Name", c.name }, { "Note", c.note } });
        EXPECT_EQ(stored(id), std::pair(std::string(c.name), std::string(c.expectedNote)));
    }
}

// A save's place is the written row's 1-based place in the caller's list under the store's filter and
// order, 0 where the filter leaves it out; it is read once the save has committed, never by the save's
// own transaction (a costly search read there held every other save for seconds).
TEST_F(WriteTest, APositionIsThePlaceInTheListReadAfterTheCommit)
{
    const std::string sid = session("admin");
    std::map<std::string, qint64> ids;
    for (const char* name : { "Poz B", "Poz D" }) {
        const Json added
            = result(sid, "TdsnProjectPlaces", "addRecord", { place(name, "PQ"), "DEFAULT", false });
        ids[name] = added["fields"]["ID"].get<qint64>();
    }
    result(sid, "TdsnProjectPlaces", "setFiltr", { filter({ { "CODE", "opEqual", "PQ" } }), "DEFAULT" });
    using Kind = appserver::Storage::ListAnswer;
    const quint64 insideWrites = m_storage->listAnswers(Kind::InsideWrite);
    struct Case {
        const char* what;
        const char* method;
        const char* name; // the row written: a new one, or one written before renamed
        const char* newName;
        const char* code;
        bool descending;
        bool getPosition;
        qint64 position;
    };
    // The list's codes and names as each case leaves them, by which the places are counted.
    const Case cases[] = {
        { "added between two, by name", "addRecord", "Poz C", nullptr, "PQ", false, true, 2 }, // B C D
        { "added last, the order reversed", "addRecord", "Poz A", nullptr, "PQ", true, true, 4 }, // D C B A
        { "added outside the filter", "addRecord", "Poz E", nullptr, "XX", false, true, 0 },
        { "renamed to the end", "updRecord", "Poz C", "Poz Z", "PQ", false, true, 4 }, // A B D Z
        { "archived: it stays listed", "delRecord", "Poz B", nullptr, "PQ", false, true, 2 },
        { "no place asked", "addRecord", "Poz F", nullptr, "PQ", false, false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        result(sid, "TdsnProjectPlaces", "setOrder", { order({ { "NAME", c.descending } }), "DEFAULT" });
        const bool added = std::string(c.method) == "addRecord";
        const Json written = result(sid, "TdsnProjectPlaces", c.method,
            { place(c.newName ? c.newName : c.name, c.code, added ? 0 : ids.at(c.name)), "DEFAULT",
                c.getPosition });
        ASSERT_TRUE(written.is_object()) << written;
        ids[c.name] = written["fields"]["ID"].get<qint64>();
        EXPECT_EQ(written["fields"]["Position"], c.position);
    }
    EXPECT_EQ(m_storage->listAnswers(Kind::InsideWrite), insideWrites);
}

// A write sent again with the key of one already answered (the client's retry of a save whose answer
// it never got, in another session of the same login) is answered as the first time and stores
// nothing again; the same key with other data, or of a bad form, is refused; a refused write is not
// kept, so the key's next call runs; another login's key is its own.
TEST_F(WriteTest, AKeyedWriteSentAgainIsAnsweredOnceAndStoredOnce)
{
    const auto keyed = [&](const std::string& login, const std::string& method, const std::string& key,
                           const Json& record) {
        const Json body = { { "_parameters", { record, "DEFAULT", true } } };
        return post("/datasnap/rest/TdsnProjectPlaces/%22" + method + "%22/", body.dump(),
            { { "Pragma", "dssession=" + session(login) }, { "X-Kormid-Request-Key", key } });
    };
    const auto stored = [&](const char* name) {
        return value(u"SELECT COUNT(*) FROM PP_PROJ_PLACE WHERE NAME = ?"_s, { QString::fromUtf8(name) });
    };
    const Json newPlace = place("Kormidov - Nová Ves", "NV");
    const Reply first = keyed("admin", "addRecord", "edit-1.1", newPlace);
    ASSERT_EQ(first.status, 200) << first.raw;

    struct Case {
        const char* what;
        const char* login;
        const char* method;
        const char* key;
        Json record;
        int status;
        int code; // of a refusal
        qint64 storedAfter;
    };
    const Case cases[] = {
        { "the same key again", "admin", "addRecord", "edit-1.1", newPlace, 200, 0, 1 },
        { "the same key, other data", "admin", "addRecord", "edit-1.1", place("Kormidov - Nová Ves", "NX"),
            500, 1, 1 },
        { "another key", "admin", "addRecord", "edit-2.1", newPlace, 200, 0, 2 },
        // Not the admin's answer: novak's own call, refused by his rights.
        { "the same key, another login", "novak", "addRecord", "edit-1.1", newPlace, 500, 3, 2 },
        { "a key of a bad form", "admin", "addRecord", "edit 1;x", newPlace, 500, 2, 2 },
        { "a refused write", "admin", "delRecord", "edit-3.1", place("", "", 999), 500, 4, 2 },
        { "its key's next call", "admin", "addRecord", "edit-3.1", newPlace, 200, 0, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply r = keyed(c.login, c.method, c.key, c.record);
        EXPECT_EQ(r.status, c.status) << r.raw;
        EXPECT_EQ(r.errorCode(), c.code) << r.raw;
        if (c.status == 200 && std::string(c.key) == "edit-1.1")
            EXPECT_EQ(r.body, first.body);
        EXPECT_EQ(stored("Kormidov - Nová Ves"), c.storedAfter);
    }
}
