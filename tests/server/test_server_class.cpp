#include "server/u_ServerClass.h"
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
