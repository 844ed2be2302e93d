/*
 * Runs the server module proxies against a FakeServerChannel, which records the calls and gives
 * prepared answers or errors, so no server is needed. A proxy is built on an open channel and
 * turns a method call into the text "Module.method", typed parameters and an expected kind of
 * result. Answers are filed under that text and set before the call. The catalogue lists the
 * modules and creates their clients, whose declared methods are checked against golden files and
 * against the rule that tells writes from reads.
 */
#include "server/u_RecContact.h"
#include "server/u_RecOrganization.h"
#include "server/u_ServerClass.h"
#include "server/u_globalRecord.h"
#include "support/FakeServerChannel.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace platform;

namespace {

// One line per method: "Module.method(Name: Type; ...): Result", modules in catalogue order.
QStringList signatures(bool proxies)
{
    FakeServerChannel channel;
    // The channel has to be open before the first client is created, because a proxy refuses to be
    // built on a closed one.
    channel.open({});
    QStringList lines;
    for (const ServerModuleEntry& e : serverModuleCatalogue()) {
        // The catalogue holds proxies and other modules together; the flag picks one group, and
        // each group has its own golden file.
        if (e.proxy != proxies)
            continue;
        const auto client = e.create(channel);
        // The line below takes the module name from the catalogue, so the client has to report the
        // same one, or the golden text would hide the difference.
        EXPECT_EQ(client->module(), e.module);
        for (const MethodDecl& m : client->methods()) {
            QStringList params;
            for (const ParamDecl& p : m.params)
                params << p.name + u": "_s + p.type;
            // A method without parameters gives "()". The texts go into a single arg() call, which
            // fills the places in one pass, so a percent sign in a name is not taken for another
            // place.
            lines << u"%1.%2(%3): %4"_s.arg(e.module, m.name, params.join(u"; "_s), m.resultType);
        }
    }
    return lines;
}

// The JSON object keeps the order in which its fields were written, so comparing the joined names
// checks the order too.
QString fieldNames(const nlohmann::ordered_json& object)
{
    QStringList names;
    for (const auto& [name, value] : object["fields"].items())
        names << QString::fromStdString(name);
    return names.join(QLatin1Char(','));
}

// Returns the lines of a data file without the empty ones and those starting with '#'. The path
// begins with the KORMID_SOURCE_DIR environment variable, so the tests need it set. A file that
// cannot be opened is reported and gives an empty list, after which the comparison in the caller
// fails as well.
QStringList goldenLines(const char* file)
{
    QFile f(qEnvironmentVariable("KORMID_SOURCE_DIR") + u"/tests/server/data/"_s + QLatin1String(file));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeIf([](const QString& l) { return l.startsWith(QLatin1Char('#')); });
    return lines;
}

} // namespace

TEST(ServerClass, TheModulesAndMethodsAreThoseTheServerOffers)
{
    int proxies = 0;
    for (const ServerModuleEntry& e : serverModuleCatalogue())
        proxies += e.proxy ? 1 : 0;
    EXPECT_EQ(proxies, 67);

    const QStringList expected = goldenLines("server_proxies.txt");
    const QStringList actual = signatures(true);
    // Both lists are joined into one text because the test library then shows a line-by-line
    // difference, which points at the method that changed.
    EXPECT_EQ(actual.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(signatures(false).join(QLatin1Char('\n')).toStdString(),
        goldenLines("server_tables.txt").join(QLatin1Char('\n')).toStdString());
}

TEST(ServerClass, AProxyOnAClosedChannelIsRefused)
{
    FakeServerChannel channel;
    try {
        // The constructor itself has to throw, before any method is called. Code 0 also marks an
        // answer of the wrong class further down, whereas an error from the channel keeps its own
        // number.
        TdsnSystemClient proxy(channel);
        FAIL() << "built on a closed channel";
    } catch (const ServerError& e) {
        EXPECT_EQ(e.code(), 0);
    }
}

TEST(ServerClass, OperationsSendTheMethodTextAndTypedParameters)
{
    FakeServerChannel channel;
    channel.open({});
    channel.answer(u"TdsnSystem.getSysParam"_s, u"1234"_s);
    // This module and the one on the next line differ only in letter case, so answers and calls
    // have to be matched with case respected.
    channel.answer(u"TdsnProjectIPR.getResult"_s, ResultTable {});
    channel.answer(u"TdsnProjectIpr.getResultLimit"_s, ResultTable {});
    channel.answer(u"TdsnProjectTenab.getResult"_s, ResultTable {});
    channel.answer(u"TdsnProjectEcoCon.getLastImport"_s, *DateTime::fromParts(2024, 1, 2));
    channel.answer(u"TdsnProjectEcoCon.getContent"_s, QByteArray("doc"));
    channel.answer(u"TdsnProjectBillEdit.getFullBill"_s, ResultTable {});
    channel.answer(u"TdsnProjectAudit.getRecordCount"_s, qint64(7));
    channel.answer(u"TdsnProjectOrg.testOrg"_s, true);

    EXPECT_EQ(TdsnSystemClient(channel).getSysParam(u"ID_SUBJ_KLV"_s), u"1234"_s);
    serverTables::TdsnProjectIPR(channel).getResult(std::nullopt);
    TdsnProjectIprClient(channel).getResultLimit(26, 25, u"DEFAULT"_s);
    TdsnProjectTenabClient(channel).getResult(std::nullopt);
    TdsnProjectEcoConClient eco(channel);
    EXPECT_EQ(eco.getLastImport(9007199254740993LL), *DateTime::fromParts(2024, 1, 2));
    EXPECT_EQ(eco.getContent(5, 2), QByteArray("doc"));
    // No answer is prepared for this call, as it expects none: its result kind is checked as None
    // below.
    TdsnProjectBillEditClient(channel).saveFullBill(3, ResultTable {});
    EXPECT_EQ(TdsnProjectAuditClient(channel).getRecordCount(u"DEFAULT"_s), 7);
    EXPECT_TRUE(TdsnProjectOrgClient(channel).testOrg(4, u"ORG-1"_s));
    TdsnProjectTimeSheetClient(channel).commitTransaction();

    // The texts are listed in call order, and the indexes used on calls() below follow the same
    // order.
    EXPECT_EQ(channel.methods(),
        QStringList({ u"TdsnSystem.getSysParam"_s, u"TdsnProjectIPR.getResult"_s,
            u"TdsnProjectIpr.getResultLimit"_s, u"TdsnProjectTenab.getResult"_s,
            u"TdsnProjectEcoCon.getLastImport"_s, u"TdsnProjectEcoCon.getContent"_s,
            u"TdsnProjectBillEdit.saveFullBill"_s, u"TdsnProjectAudit.getRecordCount"_s,
            u"TdsnProjectOrg.testOrg"_s, u"TdsnProjectTimeSheet.commitTransaction"_s }));
    const auto& calls = channel.calls();
    EXPECT_TRUE(std::holds_alternative<NoValue>(calls[1].params.at(0))); // a store without a value
    // Values of a variant are equal only if they hold the same type, so 26 sent as a 64-bit number
    // would fail here.
    EXPECT_TRUE(calls[2].params == (std::vector<MethodValue> { qint32(26), qint32(25), u"DEFAULT"_s }));
    EXPECT_TRUE(calls[4].params == std::vector<MethodValue> { qint64(9007199254740993LL) });
    EXPECT_EQ(calls[4].result, ResultKind::DateTime);
    EXPECT_EQ(calls[5].result, ResultKind::Stream);
    EXPECT_TRUE(std::holds_alternative<ResultTable>(calls[6].params.at(1)));
    EXPECT_EQ(calls[6].result, ResultKind::None);
    EXPECT_EQ(calls[8].result, ResultKind::Boolean);
}

TEST(ServerClass, ServerErrorsReachTheCallerUnchanged)
{
    FakeServerChannel channel;
    channel.open({});
    // Code and text are given to the channel and have to arrive exactly so, accented letters
    // included, since the caller sees nothing else of the failure.
    channel.fail(u"TdsnSystem.setProfile"_s, 113, u"Profil: Duplicitní profil"_s);
    try {
        TdsnSystemClient(channel).setProfile(nlohmann::ordered_json::object());
        FAIL();
    } catch (const ServerError& e) {
        EXPECT_EQ(e.code(), 113);
        EXPECT_EQ(e.message(), u"Profil: Duplicitní profil"_s);
    }
}

TEST(ServerClass, WriteMethodsAnswerWithTheResultRecordOrNil)
{
    FakeServerChannel channel;
    channel.open({});
    TResultRecord written;
    written.ID = 9007199254740993LL;
    written.Position = 26;
    // The answer is a record in its wire form, so the proxy has to read it back, and the ID of
    // 2^53 + 1 shows that it stays an integer.
    channel.answer(u"TdsnProjectBill.newBill"_s, TResultRecord::ToJSON(&written));
    channel.answer(u"TdsnProjectDeci.importDecisions"_s, nlohmann::ordered_json(nullptr));
    // A known class, but not the one this method returns. The proxy has to report it as
    // ServerError, not as the ConversionError of the record reader.
    channel.answer(u"TdsnCapitalProject.unlockProject"_s,
        nlohmann::ordered_json::parse(R"({"type":"u_Filtr.TFiltrList","id":1,"fields":{}})"));

    const auto answer = TdsnProjectBillClient(channel).newBill(1, 2, true, false, true, u"DEFAULT"_s, true);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->ID, 9007199254740993LL);
    EXPECT_EQ(answer->Position, 26);
    // The whole list is compared, so two neighbouring flags passed in the wrong order would be
    // noticed.
    EXPECT_TRUE(channel.calls()[0].params
        == (std::vector<MethodValue> { qint64(1), qint64(2), true, false, true, u"DEFAULT"_s, true }));
    EXPECT_EQ(channel.calls()[0].result, ResultKind::Object);

    EXPECT_EQ(TdsnProjectDeciClient(channel).importDecisions(5, u"P-2024/7"_s, u"DEFAULT"_s), nullptr);
    try {
        TdsnCapitalProjectClient(channel).unlockProject(5, u"CAPITAL"_s, true);
        FAIL() << "another class read as TResultRecord";
    } catch (const ServerError& e) {
        EXPECT_EQ(e.code(), 0);
    }
}

TEST(ServerClass, ContactAndOrganizationRecordsAreWrittenByTheirProxies)
{
    FakeServerChannel channel;
    channel.open({});
    channel.answer(u"TdsnContact.addRecord"_s, nlohmann::ordered_json(nullptr));
    channel.answer(u"TdsnOrganization.delRecord"_s, nlohmann::ordered_json(nullptr));

    TContactRecord contact;
    contact.Name = u"Jiří"_s;
    contact.IDSubj = 12;
    TdsnContactClient(channel).addRecord(&contact, u"DEFAULT"_s, true);
    // A missing record is sent as NoValue, checked below, and not as a JSON null.
    TdsnContactClient(channel).addRecord(nullptr, u"DEFAULT"_s, true);
    TOrganizationRecord organization;
    organization.ID = 7;
    TdsnOrganizationClient(channel).delRecord(&organization, u"DEFAULT"_s, false);

    const auto& calls = channel.calls();
    const auto& c = std::get<nlohmann::ordered_json>(calls[0].params.at(0));
    EXPECT_EQ(c["type"], "u_RecContact.TContactRecord");
    EXPECT_EQ(fieldNames(c),
        u"ID,Name,SurName,DegreeBefore,DegreeAfter,Phone,Gsm,Fax,Email,FuncPosition,FullName,"
        "Identify,Identity,IDSubj,LoginName,IDProfile,Disable,Locked,Organization,OrganizationUnit"_s);
    EXPECT_EQ(c["fields"]["Name"], "Jiří");
    // The organization was never set on the contact and still goes out, as an empty text.
    EXPECT_EQ(c["fields"]["Organization"], "");
    EXPECT_EQ(c["fields"]["IDSubj"], 12);
    EXPECT_TRUE(std::holds_alternative<NoValue>(calls[1].params.at(0)));

    const auto& o = std::get<nlohmann::ordered_json>(calls[2].params.at(0));
    EXPECT_EQ(o["type"], "u_RecOrganization.TOrganizationRecord");
    EXPECT_EQ(fieldNames(o),
        u"ID,IDForm,IDType,BussinessName,ICO,DIC,Phone,Gsm,Fax,Email,Web,Code,IDIntf,IDIntfSub,"
        "IsOO,IDSubjOO,IDParent,BussinessNameOrg,BussinessNameOO,EcoUcsYes,EcoUcs,ExternID"_s);
    EXPECT_EQ(o["fields"]["ID"], 7);
    EXPECT_TRUE(calls[2].params.at(2) == MethodValue(false));
}

// The writes carry the edit's key and the reads none: every method that answers with a written
// record is a write, every method answering a table or a time is a read, and so are the list state
// a store keeps and the reads by their verb.
TEST(ServerClass, EveryWriteIsKnownAsOneAndNoReadIs)
{
    FakeServerChannel channel;
    channel.open({});
    int writes = 0;
    for (const ServerModuleEntry& e : serverModuleCatalogue()) {
        const auto client = e.create(channel);
        for (const MethodDecl& m : client->methods()) {
            const QString method = e.module + u'.' + m.name;
            SCOPED_TRACE(method.toStdString());
            // The declared result type decides what is expected, so a new method that returns a
            // written record is covered without a change here.
            if (m.resultType == u"TResultRecord"_s) {
                EXPECT_TRUE(isWriteMethod(method));
                ++writes;
            }
            // The other direction: a read taken for a write would carry the edit's key. The type
            // covers tables and times, the name covers the two list settings and whatever starts
            // with "get".
            if (m.resultType == u"table"_s || m.resultType == u"TDateTime"_s || m.name == u"setFiltr"_s
                || m.name == u"setOrder"_s || m.name.startsWith(u"get"_s))
                EXPECT_FALSE(isWriteMethod(method));
        }
    }
    // Guards against an empty success: if the type name were spelled differently, the loop would
    // check no write at all and still pass.
    EXPECT_GT(writes, 100);
    // The writes that answer nothing, by their verbs.
    for (const char* method :
        { "TdsnSystem.setProfile", "TdsnSystem.resetProfile", "TdsnSystem.changePassword",
            "TdsnProjectBillPol.pushYear", "TdsnProjectBillPol.popYear", "TdsnProject.setProjectDates",
            "TdsnProjectTimeSheet.commitTransaction", "TdsnSystem.sendNotification" })
        EXPECT_TRUE(isWriteMethod(QLatin1String(method))) << method;
}
