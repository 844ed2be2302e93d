#include "server/u_RecContact.h"
#include "server/u_RecOrganization.h"
#include "server/u_ServerClass.h"
#include "server/u_globalRecord.h"
#include "support/FakeServerChannel.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// One line per method: "Module.method(Name: Type; ...): Result", modules in catalogue order.
QStringList signatures(bool proxies)
{
    FakeServerChannel channel;
    channel.open({});
    QStringList lines;
    for (const ServerModuleEntry& e : serverModuleCatalogue()) {
        if (e.proxy != proxies)
            continue;
        const auto client = e.create(channel);
        EXPECT_EQ(client->module(), e.module);
        for (const MethodDecl& m : client->methods()) {
            QStringList params;
            for (const ParamDecl& p : m.params)
                params << p.name + QStringLiteral(": ") + p.type;
            lines << QStringLiteral("%1.%2(%3): %4").arg(e.module, m.name, params.join(QStringLiteral("; ")), m.resultType);
        }
    }
    return lines;
}

QString fieldNames(const nlohmann::ordered_json& object)
{
    QStringList names;
    for (const auto& [name, value] : object["fields"].items())
        names << QString::fromStdString(name);
    return names.join(QLatin1Char(','));
}

QStringList golden(const char* file)
{
    QFile f(qEnvironmentVariable("KORMID_SOURCE_DIR") + QStringLiteral("/tests/server/data/") + QLatin1String(file));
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

    const QStringList expected = golden("server_proxies.txt");
    const QStringList actual = signatures(true);
    EXPECT_EQ(actual.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(signatures(false).join(QLatin1Char('\n')).toStdString(),
              golden("server_tables.txt").join(QLatin1Char('\n')).toStdString());
}

TEST(ServerClass, AProxyOnAClosedChannelIsRefused)
{
    FakeServerChannel channel;
    try {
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
    channel.answer(QStringLiteral("TdsnSystem.getSysParam"), QStringLiteral("1234"));
    channel.answer(QStringLiteral("TdsnProjectIPR.getResult"), ResultTable{});
    channel.answer(QStringLiteral("TdsnProjectIpr.getResultLimit"), ResultTable{});
    channel.answer(QStringLiteral("TdsnProjectTenab.getResult"), ResultTable{});
    channel.answer(QStringLiteral("TdsnProjectEcoCon.getLastImport"), *DateTime::fromParts(2024, 1, 2));
    channel.answer(QStringLiteral("TdsnProjectEcoCon.getContent"), QByteArray("doc"));
    channel.answer(QStringLiteral("TdsnProjectBillEdit.getFullBill"), ResultTable{});
    channel.answer(QStringLiteral("TdsnProjectAudit.getRecordCount"), qint64(7));
    channel.answer(QStringLiteral("TdsnProjectOrg.testOrg"), true);

    EXPECT_EQ(TdsnSystemClient(channel).getSysParam(QStringLiteral("ID_SUBJ_KLV")), QStringLiteral("1234"));
    serverTables::TdsnProjectIPR(channel).getResult(std::nullopt);
    TdsnProjectIprClient(channel).getResultLimit(26, 25, QStringLiteral("DEFAULT"));
    TdsnProjectTenabClient(channel).getResult(std::nullopt);
    TdsnProjectEcoConClient eco(channel);
    EXPECT_EQ(eco.getLastImport(9007199254740993LL), *DateTime::fromParts(2024, 1, 2));
    EXPECT_EQ(eco.getContent(5, 2), QByteArray("doc"));
    TdsnProjectBillEditClient(channel).saveFullBill(3, ResultTable{});
    EXPECT_EQ(TdsnProjectAuditClient(channel).getRecordCount(QStringLiteral("DEFAULT")), 7);
    EXPECT_TRUE(TdsnProjectOrgClient(channel).testOrg(4, QStringLiteral("ORG-1")));
    TdsnProjectTimeSheetClient(channel).commitTransaction();

    EXPECT_EQ(channel.methods(), QStringList({ QStringLiteral("TdsnSystem.getSysParam"),
                                               QStringLiteral("TdsnProjectIPR.getResult"),
                                               QStringLiteral("TdsnProjectIpr.getResultLimit"),
                                               QStringLiteral("TdsnProjectTenab.getResult"),
                                               QStringLiteral("TdsnProjectEcoCon.getLastImport"),
                                               QStringLiteral("TdsnProjectEcoCon.getContent"),
                                               QStringLiteral("TdsnProjectBillEdit.saveFullBill"),
                                               QStringLiteral("TdsnProjectAudit.getRecordCount"),
                                               QStringLiteral("TdsnProjectOrg.testOrg"),
                                               QStringLiteral("TdsnProjectTimeSheet.commitTransaction") }));
    const auto& calls = channel.calls();
    EXPECT_TRUE(std::holds_alternative<NoValue>(calls[1].params.at(0))); // a store without a value
    EXPECT_TRUE(calls[2].params == (std::vector<MethodValue>{ qint32(26), qint32(25), QStringLiteral("DEFAULT") }));
    EXPECT_TRUE(calls[4].params == std::vector<MethodValue>{ qint64(9007199254740993LL) });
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
    channel.fail(QStringLiteral("TdsnSystem.setProfile"), 113, QStringLiteral("Profil: Duplicitní profil"));
    try {
        TdsnSystemClient(channel).setProfile(nlohmann::ordered_json::object());
        FAIL();
    } catch (const ServerError& e) {
        EXPECT_EQ(e.code(), 113);
        EXPECT_EQ(e.message(), QStringLiteral("Profil: Duplicitní profil"));
    }
}

TEST(ServerClass, WriteMethodsAnswerWithTheResultRecordOrNil)
{
    FakeServerChannel channel;
    channel.open({});
    TResultRecord written;
    written.ID = 9007199254740993LL;
    written.Position = 26;
    channel.answer(QStringLiteral("TdsnProjectBill.newBill"), TResultRecord::ToJSON(&written));
    channel.answer(QStringLiteral("TdsnProjectDeci.importDecisions"), nlohmann::ordered_json(nullptr));
    channel.answer(QStringLiteral("TdsnCapitalProject.unlockProject"),
                   nlohmann::ordered_json::parse(R"({"type":"u_Filtr.TFiltrList","id":1,"fields":{}})"));

    const auto answer = TdsnProjectBillClient(channel).newBill(1, 2, true, false, true, QStringLiteral("DEFAULT"), true);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->ID, 9007199254740993LL);
    EXPECT_EQ(answer->Position, 26);
    EXPECT_TRUE(channel.calls()[0].params
                == (std::vector<MethodValue>{ qint64(1), qint64(2), true, false, true, QStringLiteral("DEFAULT"), true }));
    EXPECT_EQ(channel.calls()[0].result, ResultKind::Object);

    EXPECT_EQ(TdsnProjectDeciClient(channel).importDecisions(5, QStringLiteral("P-2024/7"), QStringLiteral("DEFAULT")),
              nullptr);
    try {
        TdsnCapitalProjectClient(channel).unlockProject(5, QStringLiteral("CAPITAL"), true);
        FAIL() << "another class read as TResultRecord";
    } catch (const ServerError& e) {
        EXPECT_EQ(e.code(), 0);
    }
}

TEST(ServerClass, ContactAndOrganizationRecordsAreWrittenByTheirProxies)
{
    FakeServerChannel channel;
    channel.open({});
    channel.answer(QStringLiteral("TdsnContact.addRecord"), nlohmann::ordered_json(nullptr));
    channel.answer(QStringLiteral("TdsnOrganization.delRecord"), nlohmann::ordered_json(nullptr));

    TContactRecord contact;
    contact.Name = QStringLiteral("Jiří");
    contact.IDSubj = 12;
    TdsnContactClient(channel).addRecord(&contact, QStringLiteral("DEFAULT"), true);
    TdsnContactClient(channel).addRecord(nullptr, QStringLiteral("DEFAULT"), true);
    TOrganizationRecord organization;
    organization.ID = 7;
    TdsnOrganizationClient(channel).delRecord(&organization, QStringLiteral("DEFAULT"), false);

    const auto& calls = channel.calls();
    const auto& c = std::get<nlohmann::ordered_json>(calls[0].params.at(0));
    EXPECT_EQ(c["type"], "u_RecContact.TContactRecord");
    EXPECT_EQ(fieldNames(c),
              QStringLiteral("ID,Name,SurName,DegreeBefore,DegreeAfter,Phone,Gsm,Fax,Email,FuncPosition,FullName,"
                             "Identify,Identity,IDSubj,LoginName,IDProfile,Disable,Locked,Organization,OrganizationUnit"));
    EXPECT_EQ(c["fields"]["Name"], "Jiří");
    EXPECT_EQ(c["fields"]["Organization"], "");
    EXPECT_EQ(c["fields"]["IDSubj"], 12);
    EXPECT_TRUE(std::holds_alternative<NoValue>(calls[1].params.at(0)));

    const auto& o = std::get<nlohmann::ordered_json>(calls[2].params.at(0));
    EXPECT_EQ(o["type"], "u_RecOrganization.TOrganizationRecord");
    EXPECT_EQ(fieldNames(o),
              QStringLiteral("ID,IDForm,IDType,BussinessName,ICO,DIC,Phone,Gsm,Fax,Email,Web,Code,IDIntf,IDIntfSub,"
                             "IsOO,IDSubjOO,IDParent,BussinessNameOrg,BussinessNameOO,EcoUcsYes,EcoUcs,ExternID"));
    EXPECT_EQ(o["fields"]["ID"], 7);
    EXPECT_TRUE(calls[2].params.at(2) == MethodValue(false));
}
