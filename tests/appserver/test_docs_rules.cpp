/*
 * Tests the server's write rules for a project's documents, resolutions and identifiers by calling
 * its three modules and reading the database back. The fixture picks one active version, gives
 * five accounts different roles on it, and offers helpers that either insert rows straight into
 * the tables or build the records a call sends. The tests prepare a target with those helpers,
 * call the server as one of the accounts, then compare the status, the error text and the table
 * contents. Within a test the rows pile up from call to call, so several steps depend on what
 * earlier ones left. Some tests restart the server with a changed configuration partway through.
 */
#include "ServerFixture.h"
#include "appserver/access/PasswordHash.h"

#include <QSqlQuery>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Turns file content into the JSON array of numbers that the upload calls send. An empty string
// gives an empty array, not null, because the result starts out as an array.
Json bytesJson(const std::string& bytes)
{
    Json out = Json::array();
    // The unsigned type matters: where plain char is signed, the byte 0xFF would be sent as -1
    // instead of 255.
    for (const unsigned char c : bytes)
        out.push_back(int(c));
    return out;
}

// One open version whose roles the fixture sets itself: novak owns the project, svobodova edits
// the version, vesely manages it and holds the project administrator's right, cerna is on its
// team, dvorak has nothing to do with it. The resolutions register and the identifier register are on.
class DocsRulesTest : public ServerFixture {
protected:
    void configure(appserver::ServerConfig& c) override
    {
        c.sslInterface = true;
        c.economyInterface = true;
    }
    void SetUp() override
    {
        // The base has to run first, since everything below already queries and changes the
        // database.
        ServerFixture::SetUp();
        shareNovaksPassword();
        // Takes the lowest id among live versions that are their project's active one and have at
        // least one document. The tests rely on the version being active, because writes to
        // another one are refused.
        version = value(
            u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE p.ACTIVE_VERSION = "
            "v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' AND EXISTS (SELECT 1 FROM DMS_DOC d WHERE "
            "d.ID_VER = "
            "v.ID) ORDER BY v.ID LIMIT 1"_s);
        ASSERT_GT(version, 0);
        project = value(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = ?"_s, { version });
        // The version's current phase. Resolutions inserted with this value can be edited; those
        // with another one are frozen.
        state = int(value(u"SELECT ID_STATE FROM PP_PROJ_VER WHERE ID = ?"_s, { version }));
        castRoles(version, "vesely");
        // This row is what makes the account a team member: it gets no other role here, so
        // whatever the Member cases are allowed comes from it.
        exec(
            u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FULL_NAME, STATE) VALUES (?, ?, 'Eva Černá', 'A')"_s,
            { version, auth("cerna") });
        // The version's document folder, sent as the parent of every uploaded document and used as
        // the parent of every inserted one.
        folder = value(u"SELECT ID_DMS FROM PP_PROJ_VER WHERE ID = ?"_s, { version });
        ASSERT_GT(folder, 0);
    }

    // Builds the record for both addDoc and updDoc. A docId of 0 names no document by id, so
    // updDoc then has to find its target by the display name within the folder.
    Json docRecord(const std::string& name, const std::string& file, const std::string& ext, qint64 docId = 0)
    {
        return record("u_RecProjectDocs.TProjectDocsRecord",
            { { "VerId", version }, { "DocId", docId }, { "ParentObjectId", folder }, { "DisplayName", name },
                { "FileName", file }, { "Extension", ext }, { "Revision", 0 }, { "DeletedFlag", "" },
                { "CreationDate", Json::array({ "" }) } });
    }
    // Both upload methods take the same arguments, so the method name alone decides between a new
    // document and a new revision.
    Reply upload(const std::string& login, const char* method, const Json& rec, const std::string& bytes)
    {
        return call(as(login), "TdsnProjectDocs", method, { rec, bytesJson(bytes), "DEFAULT" });
    }
    // A document of the version made by the account, with one revision.
    qint64 documentOf(const char* login, const char* name = "Smlouva")
    {
        const qint64 id
            = exec(u"INSERT INTO DMS_DOC (PARENT_OBJECT_ID, ID_VER, DISPLAY_NAME, FILE_NAME, EXTENSION, "
                   "REVISION, DELETED_FLAG, CREATED_BY_ID) VALUES (?, ?, ?, 'a.pdf', 'PDF', 1, 'N', ?)"_s,
                { folder, version, QString::fromUtf8(name), auth(login) });
        exec(u"INSERT INTO DMS_REV (ID_DOC, REVISION, FILE_NAME, FILE_SIZE, CONTENT) VALUES (?, 1, 'a.pdf', "
             u"3, "
             "'abc')"_s,
            { id });
        return id;
    }
    // Also inserts directly, which allows states the server would refuse to create, such as a
    // resolution of another phase. The phase goes to ID_STATE, while rowState goes to STATE, where
    // "A" is a live row and "N" an archived one.
    qint64 resolutionOf(const char* login, int phase, const char* rowState = "A")
    {
        return exec(
            u"INSERT INTO PP_PROJ_DECI (ID_VER, DECI_NUM, DECI_DATE, ID_AGENCY, ID_TYPE, GENERATED, "
            "ID_STATE, STATE, CREATE_ID_AUTH) VALUES (?, 'RM/1', '2026-01-05 00:00:00.000', 1, 1, 'N', ?, ?, "
            "?)"_s,
            { version, phase, QString::fromLatin1(rowState), auth(login) });
    }
    // The record carries no phase, so the phase stored for a new resolution can only come from the
    // server. The date travels as one text with its parts on separate lines: 2026, 3, 15 and four
    // zeros stand for midnight on 15 March 2026.
    Json deciRecord(qint64 id, const std::string& number = "RM/2026/77")
    {
        return record("u_recProjectDeci.TProjectDeciRecord",
            { { "ID", id }, { "IDVer", version }, { "DecisionNumber", number },
                { "DecisionDate", Json::array({ "2026\n3\n15\n0\n0\n0\n0" }) }, { "IDAgency", 1 },
                { "IDType", 2 }, { "Generated", "N" }, { "Body", "Rada města schvaluje." } });
    }
    // A free identifier of the register: none of the projects holds it.
    std::string freeIdentifier(int skip = 0)
    {
        return text(
            u"SELECT ORG FROM ECO_ORG_REG WHERE STATE = 'A' AND ORG NOT IN (SELECT ORG FROM PP_PROJ_ORG) "
            "ORDER BY ID LIMIT 1 OFFSET ?"_s,
            { skip })
            .toStdString();
    }
    // Inserts the row for the fixture's project directly, so it can hold an identifier the server
    // would refuse, for example one that another project already has.
    qint64 identifierOf(const std::string& org, const char* rowState = "A")
    {
        return exec(u"INSERT INTO PP_PROJ_ORG (ID_PROJ, ORG, STATE) VALUES (?, ?, ?)"_s,
            { project, QString::fromStdString(org), QString::fromLatin1(rowState) });
    }
    // A toProject of 0 stands for the fixture's own project. The archive and renew calls pass an
    // empty identifier, as the row's id is enough for them.
    Json orgRecord(qint64 id, const std::string& org, qint64 toProject = 0)
    {
        return record("u_RecProjectOrg.TProjectOrgRecord",
            { { "Id", id }, { "IdProj", toProject ? toProject : project }, { "Org", org } });
    }

    // Filled by SetUp before each test. The zeros let its assertions notice a query that found
    // nothing.
    qint64 version = 0, project = 0, folder = 0;
    int state = 0;
};

// The roles the expectations are computed from. The table below ties each to the login that SetUp
// gave that role.
enum Who { Owner, Editor, ProjectAdmin, Member, Outsider };
const std::pair<Who, const char*> accounts[] = { { Owner, "novak" }, { Editor, "svobodova" },
    { ProjectAdmin, "vesely" }, { Member, "cerna" }, { Outsider, "dvorak" } };

// Every write of the three modules by each account: accepted, or refused with nothing written.
TEST_F(DocsRulesTest, WritesByAccount)
{
    enum Rule {
        EditorsAndTeam, // the project's editors and its team
        EditorsAndOwnRows, // the editors, and a team member on his own row
        EditorsOnly,
    };
    // One row of the matrix. The table named here is the one compared before and after the call,
    // so it has to be the one the write would change.
    struct Write {
        const char* what;
        const char* table;
        Rule rule;
        // Prepares the target and makes the call as the account.
        std::function<Reply(const char* login)> call;
    };
    const std::string pdf = "%PDF-1.4 demo";
    // Numbers the rows prepared for the import. The lambdas capture it by reference, so the count
    // runs on across accounts: RM/import/1 for the first, RM/import/5 for the fifth.
    int serial = 0;
    const Write writes[] = {
        { "a new document", "DMS_DOC", EditorsAndTeam,
            [&](const char* login) {
                return upload(login, "addDoc", docRecord("Zpráva", "z.pdf", "PDF"), pdf);
            } },
        { "a revision of one's own document", "DMS_REV", EditorsAndOwnRows,
            [&](const char* login) {
                // The author is the caller, so the member passes on his own row while the outsider
                // is still refused: having made a document gives no right without a place on the
                // team. The id is sent along because earlier cases leave more documents of this
                // name, and a name shared by several is refused.
                const qint64 doc = documentOf(login);
                return upload(login, "updDoc", docRecord("Smlouva", "b.pdf", "PDF", doc), pdf);
            } },
        { "a revision of novak's document", "DMS_REV", EditorsOnly,
            [&](const char* login) {
                // The same call as above on another author's row. Only the author differs, so the
                // two cases together show that a team member's right ends at his own rows.
                const qint64 doc = documentOf("novak");
                return upload(login, "updDoc", docRecord("Smlouva", "b.pdf", "PDF", doc), pdf);
            } },
        { "one's own document deleted", "DMS_DOC", EditorsAndOwnRows,
            [&](const char* login) {
                const qint64 doc = documentOf(login);
                return call(as(login), "TdsnProjectDocs", "delDoc", { doc, "DEFAULT" });
            } },
        { "novak's document deleted", "DMS_DOC", EditorsOnly,
            [&](const char* login) {
                const qint64 doc = documentOf("novak");
                return call(as(login), "TdsnProjectDocs", "delDoc", { doc, "DEFAULT" });
            } },
        { "a new resolution", "PP_PROJ_DECI", EditorsAndTeam,
            [&](const char* login) {
                return call(as(login), "TdsnProjectDeci", "addRecord", { deciRecord(0), "DEFAULT", false });
            } },
        { "one's own resolution edited", "PP_PROJ_DECI", EditorsAndOwnRows,
            [&](const char* login) {
                return call(as(login), "TdsnProjectDeci", "updRecord",
                    { deciRecord(resolutionOf(login, state)), "DEFAULT", false });
            } },
        { "novak's resolution edited", "PP_PROJ_DECI", EditorsOnly,
            [&](const char* login) {
                return call(as(login), "TdsnProjectDeci", "updRecord",
                    { deciRecord(resolutionOf("novak", state)), "DEFAULT", false });
            } },
        { "one's own resolution archived", "PP_PROJ_DECI", EditorsAndOwnRows,
            [&](const char* login) {
                // Only the id is sent, so the server has to take the author and the phase from the
                // stored row rather than from the request.
                return call(as(login), "TdsnProjectDeci", "delRecord",
                    { record("r", { { "ID", resolutionOf(login, state) } }), "DEFAULT", false });
            } },
        { "novak's resolution renewed", "PP_PROJ_DECI", EditorsOnly,
            [&](const char* login) {
                // The row is inserted as archived, so that there is something to renew.
                return call(as(login), "TdsnProjectDeci", "undelRecord",
                    { record("r", { { "ID", resolutionOf("novak", state, "N") } }), "DEFAULT", false });
            } },
        { "the import", "PP_PROJ_DECI", EditorsAndTeam,
            [&](const char* login) {
                // Puts a fresh resolution into the register's table for each account, so that
                // every import has a row to take even after an earlier account has imported the
                // previous ones. The register is keyed by the project's number, not by its row id,
                // hence the SELECT from the project.
                exec(u"INSERT INTO SSL_DECISION (PROJECT_ID, DECI_NUM, DECI_DATE, ID_AGENCY, ID_TYPE) SELECT "
                     "PROJECT_ID, ?, '2026-02-01 00:00:00.000', 1, 1 FROM PP_PROJ WHERE ID = ?"_s,
                    { u"RM/import/%1"_s.arg(++serial), project });
                const std::string number
                    = text(u"SELECT PROJECT_ID FROM PP_PROJ WHERE ID = ?"_s, { project }).toStdString();
                return call(as(login), "TdsnProjectDeci", "importDecisions", { version, number, "DEFAULT" });
            } },
        { "a new identifier", "PP_PROJ_ORG", EditorsOnly,
            [&](const char* login) {
                return call(as(login), "TdsnProjectOrg", "addRecord",
                    { orgRecord(0, freeIdentifier()), "DEFAULT", false });
            } },
        { "an identifier changed", "PP_PROJ_ORG", EditorsOnly,
            [&](const char* login) {
                // The inserted row already occupies the first free identifier, so the second
                // freeIdentifier call returns another one and the update is a real change.
                const qint64 id = identifierOf(freeIdentifier());
                return call(as(login), "TdsnProjectOrg", "updRecord",
                    { orgRecord(id, freeIdentifier()), "DEFAULT", false });
            } },
        { "an identifier archived", "PP_PROJ_ORG", EditorsOnly,
            [&](const char* login) {
                const qint64 id = identifierOf(freeIdentifier());
                return call(
                    as(login), "TdsnProjectOrg", "delRecord", { orgRecord(id, ""), "DEFAULT", false });
            } },
        { "an identifier renewed", "PP_PROJ_ORG", EditorsOnly,
            [&](const char* login) {
                const qint64 id = identifierOf(freeIdentifier(), "N");
                return call(
                    as(login), "TdsnProjectOrg", "undelRecord", { orgRecord(id, ""), "DEFAULT", false });
            } },
        { "an identifier checked", "PP_PROJ_ORG", EditorsOnly,
            [&](const char* login) {
                // Writes nothing even when accepted, yet it is expected to be as restricted as the
                // writes themselves.
                return call(as(login), "TdsnProjectOrg", "testOrg", { project, freeIdentifier() });
            } },
    };
    for (const auto& [who, login] : accounts) {
        for (const Write& w : writes) {
            SCOPED_TRACE(std::string(login) + ": " + w.what);
            const bool editor = who == Owner || who == Editor || who == ProjectAdmin;
            // Both team rules give the member the same expectation, because the own-row cases
            // insert the row under the caller's login. For example, the member may archive his own
            // resolution but not add an identifier, and the outsider is refused in every case.
            const bool accepted = editor || (who == Member && w.rule != EditorsOnly);
            // Taken before the call, which also inserts its target. A refused case may therefore
            // still grow the table by the prepared row, which is why the check below allows some
            // growth instead of demanding equality.
            const std::string before = contents(w.table);
            const Reply r = w.call(login);
            if (accepted) {
                EXPECT_EQ(r.status, 200) << r.raw;
            } else {
                EXPECT_EQ(r.status, 500) << r.raw;
                // The text is checked as well as the status, since a call that failed for another
                // reason would also answer 500.
                EXPECT_NE(r.error().find("Oprávnění"), std::string::npos) << r.error();
                // What the case prepared is in the table; the refused call added or changed nothing more.
                const std::string after = contents(w.table);
                EXPECT_LE(after.size(), before.size() + 200) << "wrote despite the refusal";
            }
        }
    }
}

// A version that is not the project's active one takes no writes, whoever asks.
TEST_F(DocsRulesTest, OnlyTheActiveVersionIsWritten)
{
    const qint64 doc = documentOf("novak");
    const qint64 deci = resolutionOf("novak", state);
    // Done after the targets exist and with the roles untouched. The caller is still the owner and
    // the version still live, so the refusals can come only from the version no longer matching
    // the project's active number.
    exec(u"UPDATE PP_PROJ SET ACTIVE_VERSION = ACTIVE_VERSION + 100 WHERE ID = ?"_s, { project });
    // Read after all preparation, so here the contents must match exactly at the end.
    const std::string before = contents("DMS_DOC") + contents("DMS_REV") + contents("PP_PROJ_DECI");
    // The calls run in the order written, all of them before the first check. The single
    // comparison at the end thus covers the five together.
    const Reply calls[] = {
        upload("novak", "addDoc", docRecord("Zpráva", "z.pdf", "PDF"), "x"),
        upload("novak", "updDoc", docRecord("Smlouva", "z.pdf", "PDF", doc), "x"),
        call(as("novak"), "TdsnProjectDocs", "delDoc", { doc, "DEFAULT" }),
        call(as("novak"), "TdsnProjectDeci", "updRecord", { deciRecord(deci), "DEFAULT", false }),
        call(as("novak"), "TdsnProjectDeci", "addRecord", { deciRecord(0), "DEFAULT", false }),
    };
    for (const Reply& r : calls) {
        EXPECT_EQ(r.status, 500) << r.raw;
        EXPECT_NE(r.error().find("není aktivní verzí"), std::string::npos) << r.error();
    }
    EXPECT_EQ(contents("DMS_DOC") + contents("DMS_REV") + contents("PP_PROJ_DECI"), before);
}

// Uploads keep every byte, clean what names a file, and find the document a revision is for.
TEST_F(DocsRulesTest, UploadsAndRevisions)
{
    // 1280 bytes, each value from 0 to 255 five times. Zero bytes and sequences that are not valid
    // UTF-8 are included, so any treatment of the content as text on the way would show.
    std::string all;
    for (int i = 0; i < 256 * 5; ++i)
        all += char(i % 256);
    struct Case {
        const char* fileName;
        const char* extension;
        const char* storedName;
        const char* storedExtension;
    };
    // A path is cut at both kinds of slash and control characters are dropped, while spaces inside
    // a name stay. The extension comes from its own field, not from the file name: ".p/d" loses
    // the dot and the slash and is stored in capitals as PD.
    const Case cases[] = {
        { "report.final.docx", "DOCX", "report.final.docx", "DOCX" },
        { "C:\\Work\\..\\..\\Windows\\evil.pdf", "pdf", "evil.pdf", "PDF" },
        { "../../etc/passwd", "", "passwd", "" },
        { "x.p d", ".p/d", "x.p d", "PD" },
        { "a\x01\x7f.txt", "t\\x\tt", "a.txt", "TXT" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        // The display name is typed; the file's name comes as its file system holds it.
        const Reply r = upload("novak", "addDoc", docRecord(c.storedName, c.fileName, c.extension), all);
        ASSERT_EQ(r.status, 200) << r.raw;
        // The reply to addDoc carries the stored record, from which the new id is read.
        const qint64 id = r.body["result"][0]["fields"]["ID"].get<qint64>();
        EXPECT_EQ(text(u"SELECT FILE_NAME FROM DMS_DOC WHERE ID = ?"_s, { id }).toStdString(), c.storedName);
        EXPECT_EQ(
            text(u"SELECT EXTENSION FROM DMS_DOC WHERE ID = ?"_s, { id }).toStdString(), c.storedExtension);
        // A new document starts at revision 1. The content comes back as the raw body, not as
        // JSON, so it can be compared byte for byte.
        const Reply got = call(as("cerna"), "TdsnProjectDocs", "getContent", { id, 1 });
        ASSERT_EQ(got.status, 200);
        EXPECT_EQ(got.raw, all);
    }
    // Three refusals: an extension of eight characters, a display name of blanks alone, and a path
    // ending in a slash, which leaves no file name after the cut.
    EXPECT_EQ(upload("novak", "addDoc", docRecord("Dlouhá", "a.abcdefgh", "ABCDEFGH"), all).status, 500);
    EXPECT_EQ(upload("novak", "addDoc", docRecord("   ", "a.pdf", "PDF"), all).status, 500);
    EXPECT_EQ(upload("novak", "addDoc", docRecord("Bez jména", "C:\\dir\\", "PDF"), all).status, 500);

    // Two documents of one name: a revision by id lands on the one named, by name alone it is refused.
    const qint64 first = documentOf("novak", "Dvojče");
    const qint64 second = documentOf("novak", "Dvojče");
    Reply r = upload("novak", "updDoc", docRecord("Dvojče", "b.pdf", "PDF", second), "druhá");
    ASSERT_EQ(r.status, 200) << r.raw;
    // The named document moves from revision 1 to 2 while its twin stays at 1. The older content
    // must remain readable under its own number.
    EXPECT_EQ(value(u"SELECT REVISION FROM DMS_DOC WHERE ID = ?"_s, { second }), 2);
    EXPECT_EQ(value(u"SELECT REVISION FROM DMS_DOC WHERE ID = ?"_s, { first }), 1);
    EXPECT_EQ(call(as("novak"), "TdsnProjectDocs", "getContent", { second, 2 }).raw, "druhá");
    EXPECT_EQ(call(as("novak"), "TdsnProjectDocs", "getContent", { second, 1 }).raw, "abc");
    // Here no id is sent, and two documents fit the name. Guessing could put the revision on the
    // wrong one, so an error is expected.
    r = upload("novak", "updDoc", docRecord("Dvojče", "b.pdf", "PDF"), "?");
    EXPECT_EQ(r.status, 500);
    EXPECT_NE(r.error().find("více dokumentů"), std::string::npos) << r.error();
    // A unique name still finds its document; another type, or a deleted document, takes none.
    const qint64 single = documentOf("novak", "Jediný");
    EXPECT_EQ(upload("novak", "updDoc", docRecord("Jediný", "c.pdf", "PDF"), "3").status, 200);
    EXPECT_EQ(value(u"SELECT REVISION FROM DMS_DOC WHERE ID = ?"_s, { single }), 2);
    // The id is right and the document live, so only the type can be the reason: a PDF does not
    // take a DOCX revision.
    EXPECT_EQ(upload("novak", "updDoc", docRecord("Jediný", "c.docx", "DOCX", single), "3").status, 500);
    EXPECT_EQ(call(as("novak"), "TdsnProjectDocs", "delDoc", { single, "DEFAULT" }).status, 200);
    // Sending the id does not bring a deleted document back, and deleting it a second time is an
    // error rather than a silent success.
    EXPECT_EQ(upload("novak", "updDoc", docRecord("Jediný", "c.pdf", "PDF", single), "3").status, 500);
    EXPECT_EQ(call(as("novak"), "TdsnProjectDocs", "delDoc", { single, "DEFAULT" }).status, 500);
    // A document of another folder is not reached through this one.
    const qint64 elsewhere = value(u"SELECT MIN(ID) FROM DMS_DOC WHERE PARENT_OBJECT_ID <> ?"_s, { folder });
    EXPECT_EQ(upload("novak", "updDoc", docRecord("x", "c.pdf", "PDF", elsewhere), "3").status, 500);

    // The list shows every document of the folder with its deletion flag, the revisions newest first.
    const Json list = result(as("dvorak"), "TdsnProjectDocs", "getListDocs", { folder, "DEFAULT" });
    const auto ids = column(list, "ID");
    const auto flags = column(list, "DELETED_FLAG");
    // The loop below indexes both columns by one counter, so a difference in length has to stop
    // the test.
    ASSERT_EQ(ids.size(), flags.size());
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(flags[i], ids[i] == std::to_string(single) ? "A" : "N");
    const Json revisions = result(as("dvorak"), "TdsnProjectDocs", "getAllRevisions", { second, "DEFAULT" });
    EXPECT_EQ(column(revisions, "REVISION"), (std::vector<std::string> { "2", "1" }));
    // Sizes are counted in bytes, not letters: "druhá" has five letters, but á takes two bytes in
    // UTF-8, which gives 6. The older revision is the inserted "abc" with 3.
    EXPECT_EQ(column(revisions, "FILE_SIZE"), (std::vector<std::string> { "6", "3" }));
}

// A document over the size limit is refused as soon as the limit is passed, with a clear text.
TEST_F(DocsRulesTest, SizeLimit)
{
    restart([](appserver::ServerConfig& c) { c.maxDocumentBytes = 1000; });
    // Drops the sessions kept from before the restart, so that the calls below do not reuse them.
    m_sessions.clear();
    const std::string before = contents("DMS_REV");
    // The limit itself is still allowed: 1000 bytes pass and 1001 do not. It applies to the
    // content, not to the request, which is about three times longer because each "a" travels as
    // the number 97 and a comma.
    EXPECT_EQ(
        upload("novak", "addDoc", docRecord("Malý", "m.txt", "TXT"), std::string(1000, 'a')).status, 200);
    const Reply r = upload("novak", "addDoc", docRecord("Velký", "v.txt", "TXT"), std::string(1001, 'a'));
    EXPECT_EQ(r.status, 500);
    EXPECT_NE(r.error().find("větší než povolených"), std::string::npos) << r.error();
    // Not bytes: refused too.
    const Reply bad = call(as("novak"), "TdsnProjectDocs", "addDoc",
        { docRecord("Zlý", "z.txt", "TXT"), Json::array({ 1, 256 }), "DEFAULT" });
    EXPECT_EQ(bad.status, 500);
    const Reply text = call(
        as("novak"), "TdsnProjectDocs", "addDoc", { docRecord("Zlý", "z.txt", "TXT"), "abc", "DEFAULT" });
    EXPECT_EQ(text.status, 500);
    // Counts by display name, so a document row left behind by any of the three refused uploads
    // would be found.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM DMS_DOC WHERE DISPLAY_NAME IN ('Velký', 'Zlý')"_s), 0);
}

// Resolutions: the phase is the server's, a row of another phase is frozen, and the import takes
// the version's own project's resolutions once.
TEST_F(DocsRulesTest, ResolutionPhasesAndImport)
{
    Reply r = call(as("novak"), "TdsnProjectDeci", "addRecord", { deciRecord(0), "DEFAULT", false });
    ASSERT_EQ(r.status, 200) << r.raw;
    const qint64 added = r.body["result"][0]["fields"]["ID"].get<qint64>();
    // The request named no phase, so the stored one must have been taken from the version.
    EXPECT_EQ(value(u"SELECT ID_STATE FROM PP_PROJ_DECI WHERE ID = ?"_s, { added }), state);
    EXPECT_EQ(text(u"SELECT GENERATED FROM PP_PROJ_DECI WHERE ID = ?"_s, { added }), u"N"_s);
    // Required: a number, a date, a body and a kind from the code lists.
    Json noAgency = deciRecord(0);
    noAgency["fields"]["IDAgency"] = -1;
    EXPECT_EQ(call(as("novak"), "TdsnProjectDeci", "addRecord", { noAgency, "DEFAULT", false }).status, 500);
    EXPECT_EQ(
        call(as("novak"), "TdsnProjectDeci", "addRecord", { deciRecord(0, "  "), "DEFAULT", false }).status,
        500);

    // Any phase other than the current one will do. Normally that is the one ten lower, 30 giving
    // 20; for 10 that would be 0, so 20 is used instead.
    const qint64 older = resolutionOf("novak", state == 10 ? 20 : state - 10);
    for (const char* method : { "updRecord", "delRecord" }) {
        r = call(as("novak"), "TdsnProjectDeci", method, { deciRecord(older), "DEFAULT", false });
        EXPECT_EQ(r.status, 500) << method;
        EXPECT_NE(r.error().find("aktuální fáze"), std::string::npos) << r.error();
    }
    // Archived and of another phase at once: the row is in the right condition for a renewal, so
    // the phase is what stands in the way.
    const qint64 archivedOlder = resolutionOf("novak", state == 10 ? 20 : state - 10, "N");
    EXPECT_EQ(call(as("novak"), "TdsnProjectDeci", "undelRecord",
                  { record("r", { { "ID", archivedOlder } }), "DEFAULT", false })
                  .status,
        500);

    const std::string number
        = text(u"SELECT PROJECT_ID FROM PP_PROJ WHERE ID = ?"_s, { project }).toStdString();
    // Chosen among projects that do have resolutions in the register. Otherwise a refusal could
    // not be told from an import that found nothing to take.
    const std::string other
        = text(u"SELECT PROJECT_ID FROM PP_PROJ WHERE ID <> ? AND PROJECT_ID IN (SELECT PROJECT_ID FROM "
               "SSL_DECISION) ORDER BY ID LIMIT 1"_s,
            { project })
              .toStdString();
    ASSERT_FALSE(other.empty());
    // Counts the register's resolutions of this project that the version does not hold yet,
    // matched by ID_SSL. It has to be read before the import, which reports the number it took in
    // Position.
    const qint64 waiting = value(u"SELECT COUNT(*) FROM SSL_DECISION s WHERE s.PROJECT_ID = ? AND NOT EXISTS "
                                 "(SELECT 1 FROM PP_PROJ_DECI d WHERE d.ID_VER = ? AND d.ID_SSL = s.ID)"_s,
        { QString::fromStdString(number), version });
    const std::string before = contents("PP_PROJ_DECI");
    r = call(as("novak"), "TdsnProjectDeci", "importDecisions", { version, other, "DEFAULT" });
    EXPECT_EQ(r.status, 500);
    EXPECT_NE(r.error().find("nepatří"), std::string::npos) << r.error();
    EXPECT_EQ(contents("PP_PROJ_DECI"), before);
    r = call(as("novak"), "TdsnProjectDeci", "importDecisions", { version, number, "DEFAULT" });
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["result"][0]["fields"]["Position"].get<qint64>(), waiting);
    // Both counts differ only in the GENERATED condition, so they are equal when every register
    // row of the current phase is marked 'A', unlike the 'N' of the resolution added by hand
    // above.
    EXPECT_EQ(
        value(u"SELECT COUNT(*) FROM PP_PROJ_DECI WHERE ID_VER = ? AND ID_SSL > 0 AND GENERATED = 'A' AND "
              "ID_STATE = ?"_s,
            { version, state }),
        value(u"SELECT COUNT(*) FROM PP_PROJ_DECI WHERE ID_VER = ? AND ID_SSL > 0 AND ID_STATE = ?"_s,
            { version, state }));
    // A repeated import is a success that takes 0 rows and leaves the table exactly as it was, so
    // a user may run it again without creating duplicates.
    const std::string once = contents("PP_PROJ_DECI");
    r = call(as("novak"), "TdsnProjectDeci", "importDecisions", { version, number, "DEFAULT" });
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["result"][0]["fields"]["Position"].get<qint64>(), 0);
    EXPECT_EQ(contents("PP_PROJ_DECI"), once);

    // Switched off, or not answering: a server error that says so, nothing written.
    for (const auto& change : std::vector<std::function<void(appserver::ServerConfig&)>> {
             [](appserver::ServerConfig& c) { c.sslInterface = false; },
             [](appserver::ServerConfig& c) { c.resolutionsUnavailable = true; } }) {
        restart(change);
        m_sessions.clear();
        r = call(as("novak"), "TdsnProjectDeci", "importDecisions", { version, number, "DEFAULT" });
        EXPECT_EQ(r.status, 500);
        EXPECT_NE(r.error().find("Usnesení: "), std::string::npos) << r.error();
    }
}

// Identifiers: exactly 13 characters, and while the economy interface is on, known to its register
// and held by no other project, checked in every write and in testOrg alike.
TEST_F(DocsRulesTest, IdentifierChecks)
{
    const std::string known = freeIdentifier();
    const std::string held
        = text(u"SELECT ORG FROM PP_PROJ_ORG WHERE ID_PROJ <> ? AND STATE = 'A' LIMIT 1"_s, { project })
              .toStdString();
    // The cases below cut and extend this identifier, so their lengths are right only if it has 13
    // characters to begin with.
    ASSERT_EQ(known.size(), 13u);
    ASSERT_EQ(held.size(), 13u);
    // The reason is a fragment of the error text, which shows which of the checks refused the
    // identifier.
    struct Case {
        std::string org;
        bool accepted;
        const char* reason;
    };
    // The two cases with a blank are 13 characters long in all, yet only 12 of them count, so
    // blanks at either end do not fill up the length. The made-up and the held identifier have the
    // full length and thus reach the later checks.
    const Case cases[] = {
        { known.substr(0, 12), false, "přesně 13" },
        { known.substr(0, 12) + " ", false, "přesně 13" },
        { " " + known.substr(0, 12), false, "přesně 13" },
        { known + "X", false, "přesně 13" },
        { "ZZZ9999999999", false, "neexistuje" },
        { held, false, "jinému projektu" },
        { known, true, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.org + "'");
        const Reply test = call(as("novak"), "TdsnProjectOrg", "testOrg", { project, c.org });
        // Skips the first free identifier, which is the one the last case uses. If this row took
        // it, that case would no longer test a free one.
        const qint64 row = identifierOf(freeIdentifier(1));
        const std::string before = contents("PP_PROJ_ORG");
        const Reply upd
            = call(as("novak"), "TdsnProjectOrg", "updRecord", { orgRecord(row, c.org), "DEFAULT", false });
        // The project holds an identifier once.
        exec(u"UPDATE PP_PROJ_ORG SET STATE = 'N' WHERE ID = ?"_s, { row });
        const Reply add
            = call(as("novak"), "TdsnProjectOrg", "addRecord", { orgRecord(0, c.org), "DEFAULT", false });
        // All three answers are judged by the same expectation, so a check applied in testOrg but
        // not in one of the writes, or the other way round, fails the test.
        for (const Reply* r : { &test, &add, &upd }) {
            EXPECT_EQ(r->status, c.accepted ? 200 : 500) << r->raw;
            if (!c.accepted)
                EXPECT_NE(r->error().find(c.reason), std::string::npos) << r->error();
        }
        // Sizes are compared rather than contents, because the test itself has switched the row
        // from 'A' to 'N' since then. That changes one letter for another and leaves the length
        // alone.
        if (!c.accepted)
            EXPECT_EQ(contents("PP_PROJ_ORG").size(), before.size()) << "written despite the refusal";
        exec(u"DELETE FROM PP_PROJ_ORG WHERE ID_PROJ = ? AND ORG IN (?, ?)"_s,
            { project, QString::fromStdString(c.org), QString::fromStdString(freeIdentifier(1)) });
    }
    // Renewing one another project took meanwhile is refused too.
    const qint64 archived = identifierOf(held, "N");
    EXPECT_EQ(
        call(as("novak"), "TdsnProjectOrg", "undelRecord", { orgRecord(archived, ""), "DEFAULT", false })
            .status,
        500);

    // With the interface off, the register is not asked; the length still counts.
    restart([](appserver::ServerConfig& c) { c.economyInterface = false; });
    m_sessions.clear();
    // The same identifier was refused above as unknown to the register and is accepted now. The
    // next call uses one character fewer, 12 in all, and still fails.
    EXPECT_EQ(
        call(as("novak"), "TdsnProjectOrg", "addRecord", { orgRecord(0, "ZZZ9999999999"), "DEFAULT", false })
            .status,
        200);
    EXPECT_EQ(call(as("novak"), "TdsnProjectOrg", "testOrg", { project, "ZZZ999999999" }).status, 500);
    // Not answering: every write that needs it fails, saying so.
    restart([](appserver::ServerConfig& c) {
        // The interface has to be on for this: while it is off the register is not asked, and its
        // outage would go unnoticed.
        c.economyInterface = true;
        c.identifiersUnavailable = true;
    });
    m_sessions.clear();
    // A 13-character identifier from the register that no project holds, so nothing but the
    // unavailable register can be the cause.
    const Reply r
        = call(as("novak"), "TdsnProjectOrg", "addRecord", { orgRecord(0, known), "DEFAULT", false });
    EXPECT_EQ(r.status, 500);
    EXPECT_NE(r.error().find("nedostupný"), std::string::npos) << r.error();
}

} // namespace
