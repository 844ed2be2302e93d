#include "appserver/ListQuery.h"
#include "appserver/Methods.h"
#include "appserver/PasswordHash.h"
#include "appserver/Records.h"
#include "appserver/ServerConfig.h"
#include "appserver/Storage.h"
#include "appserver/Values.h"
#include "platform/FormatSettings.h"
#include "server/u_globalRecord.h"

#include <QLocale>

#include <QSqlQuery>

namespace appserver {

namespace {

const QString System = QStringLiteral("TdsnSystem");

// The city's number and date formats, which the client takes over at login.
const platform::FormatSettings& czechFormats()
{
    static const platform::FormatSettings formats = platform::FormatSettings::fromLocale(QLocale(QLocale::Czech, QLocale::Czechia));
    return formats;
}

struct ProfileRecord {
    qint64 id = 0;
    qint64 idProfile = 0;
    QString loginName;
    bool changePassword = false;
    QString password;
    QString passwordRe;
    QString locked;
};

ProfileRecord readProfile(const nlohmann::json& json)
{
    if (!json.is_object() || !json.contains("fields") || !json["fields"].is_object())
        throw badRequest(QStringLiteral("profil nemá tvar záznamu."));
    const auto& f = json["fields"];
    auto text = [&](const char* n) {
        return f.contains(n) && f[n].is_string() ? QString::fromStdString(f[n].get<std::string>()) : QString();
    };
    auto number = [&](const char* n) {
        return f.contains(n) && f[n].is_number_integer() ? qint64(f[n].get<std::int64_t>()) : qint64(0);
    };
    ProfileRecord r;
    r.id = number("ID");
    r.idProfile = number("IDProfile");
    r.loginName = text("LoginName").trimmed();
    r.changePassword = f.contains("ChangePassword") && f["ChangePassword"].is_boolean() && f["ChangePassword"].get<bool>();
    r.password = text("Password");
    r.passwordRe = text("PasswordRe");
    r.locked = text("Locked") == QLatin1String("A") ? QStringLiteral("A") : QStringLiteral("N");
    return r;
}

void requireAuthRow(QSqlDatabase& db, qint64 id)
{
    if (!scalar(db, QStringLiteral("SELECT 1 FROM KM_AUTH WHERE ID = ?"), { id }).isValid())
        throw notFound(QStringLiteral("přihlašovací identita %1 neexistuje.").arg(id));
}

void setProfile(CallContext& ctx, const Params& p)
{
    ctx.require({});
    const ProfileRecord r = readProfile(p.value(0, "Profile"));
    if (r.loginName.isEmpty() || r.idProfile <= 0)
        throw badRequest(QStringLiteral("profil potřebuje přihlašovací jméno a profil."));
    if (r.changePassword && (r.password.trimmed().isEmpty() || (!r.passwordRe.isEmpty() && r.passwordRe != r.password)))
        throw ServerError(CodeBadRequest, QStringLiteral("Heslo: nové heslo je prázdné nebo se neshoduje s potvrzením."));
    const QString hash = r.changePassword ? hashPassword(r.password, ctx.config.passwordIterations) : QString();
    ctx.storage.write([&](QSqlDatabase& db) {
        requireAuthRow(db, r.id);
        if (!scalar(db, QStringLiteral("SELECT 1 FROM KM_PROFILE WHERE ID = ?"), { r.idProfile }).isValid())
            throw notFound(QStringLiteral("profil %1 neexistuje.").arg(r.idProfile));
        if (scalar(db, QStringLiteral("SELECT 1 FROM KM_AUTH WHERE ID <> ? AND ID_PROFILE = ? AND DISABLE = 'N' "
                                      "AND LOGIN_NAME = ? COLLATE NOCASE"),
                   { r.id, r.idProfile, r.loginName })
                .isValid())
            throw ServerError(CodeDuplicateProfile,
                              QStringLiteral("Profil: přihlašovací jméno %1 již v tomto profilu existuje.").arg(r.loginName));
        run(db, QStringLiteral("UPDATE KM_AUTH SET ID_PROFILE = ?, LOGIN_NAME = ?, LOCKED = ?, DISABLE = 'N' WHERE ID = ?"),
            { r.idProfile, r.loginName, r.locked, r.id });
        if (r.changePassword)
            run(db, QStringLiteral("UPDATE KM_AUTH SET PASSWORD_HASH = ? WHERE ID = ?"), { hash, r.id });
        Storage::touch(db, QStringLiteral("KM_AUTH"));
    });
}

void resetProfile(CallContext& ctx, const Params& p)
{
    ctx.require({});
    const ProfileRecord r = readProfile(p.value(0, "Profile"));
    if (r.id == ctx.user.authId)
        throw ServerError(CodeBadRequest, QStringLiteral("Profil: vlastní přihlášení nelze odebrat."));
    ctx.storage.write([&](QSqlDatabase& db) {
        requireAuthRow(db, r.id);
        run(db, QStringLiteral("UPDATE KM_AUTH SET DISABLE = 'A', PASSWORD_HASH = NULL WHERE ID = ?"), { r.id });
        Storage::touch(db, QStringLiteral("KM_AUTH"));
    });
}

} // namespace

void addSystemMethods(MethodTable& t)
{
    t.add(System, QStringLiteral("getRights"), [](CallContext& ctx, const Params&) {
        TJSONStringList list;
        list.List = QStringList(ctx.user.rights.begin(), ctx.user.rights.end());
        list.List.sort();
        return answer(TJSONStringList::ToJSON(&list));
    });
    t.add(System, QStringLiteral("getUserInfo"), [](CallContext& ctx, const Params&) {
        TUserInfo info;
        info.IDAuth = ctx.user.authId;
        info.FullName = ctx.user.fullName;
        return answer(TUserInfo::ToJSON(&info));
    });
    t.add(System, QStringLiteral("getServerInfo"), [](CallContext& ctx, const Params&) {
        const ServerConfig& c = ctx.config;
        TServerInfo info;
        info.Version = c.serverVersion;
        info.MSProjectInterface = c.msProjectInterface;
        info.EconomyInterface = c.economyInterface;
        info.SSLInterface = c.sslInterface;
        info.PersonalDB = c.personalDb;
        info.ClientUrl = c.clientUrl;
        info.Test = c.test;
        info.LocaleInfo = czechFormats();
        return answer(TServerInfo::ToJSON(&info));
    });
    t.add(System, QStringLiteral("lastTableChange"), [](CallContext& ctx, const Params& p) {
        const QString table = p.text(0, "TableName").trimmed();
        return answer(ctx.storage.read([&](QSqlDatabase& db) { return Storage::lastChange(db, table); })
                          .toWireText()
                          .toStdString());
    });
    t.add(System, QStringLiteral("getSysParam"), [](CallContext& ctx, const Params& p) {
        const QString name = p.text(0, "ParamName");
        return answer(ctx.storage.read([&](QSqlDatabase& db) {
            return scalar(db, QStringLiteral("SELECT VALUE FROM SYS_PARAM WHERE NAME = ?"), { name }).toString();
        }).toStdString());
    });
    t.add(System, QStringLiteral("getProfiles"), [](CallContext& ctx, const Params&) {
        return answer(tableToJson(ctx.storage.read([](QSqlDatabase& db) {
            return queryTable(db,
                              { { QStringLiteral("ID"), ColumnType::Id }, { QStringLiteral("NAME"), ColumnType::Text, 100 },
                                { QStringLiteral("TYPE"), ColumnType::Text, 50 }, { QStringLiteral("STATE"), ColumnType::Flag, 1 },
                                { QStringLiteral("DEFAULT_VALUE"), ColumnType::Flag, 1 } },
                              QStringLiteral("SELECT ID, NAME, TYPE, STATE, DEFAULT_VALUE FROM KM_PROFILE ORDER BY NAME, ID"));
        })));
    });
    t.add(System, QStringLiteral("setProfile"), [](CallContext& ctx, const Params& p) {
        setProfile(ctx, p);
        return noAnswer();
    });
    t.add(System, QStringLiteral("resetProfile"), [](CallContext& ctx, const Params& p) {
        resetProfile(ctx, p);
        return noAnswer();
    });
    t.add(System, QStringLiteral("changePassword"), [](CallContext& ctx, const Params& p) {
        const QString password = p.text(0, "NewPassword");
        if (password.trimmed().isEmpty())
            throw ServerError(CodeBadRequest, QStringLiteral("Heslo: nové heslo nesmí být prázdné."));
        const QString hash = hashPassword(password, ctx.config.passwordIterations);
        ctx.storage.write([&](QSqlDatabase& db) {
            run(db, QStringLiteral("UPDATE KM_AUTH SET PASSWORD_HASH = ? WHERE ID = ?"), { hash, ctx.user.authId });
            Storage::touch(db, QStringLiteral("KM_AUTH"));
        });
        return noAnswer();
    });
    t.add(System, QStringLiteral("sendNotification"), [](CallContext& ctx, const Params& p) {
        ctx.require(QStringLiteral("Role_Notification"));
        const QString message = p.text(0, "Message");
        const QString addresses = p.text(1, "AddressList");
        if (message.trimmed().isEmpty())
            throw ServerError(CodeBadRequest, QStringLiteral("Oznámení: zpráva je prázdná."));
        ctx.storage.write([&](QSqlDatabase& db) {
            run(db, QStringLiteral("INSERT INTO KM_NOTIFICATION (ID_AUTH_FROM, MESSAGE, ADDRESS_LIST, CREATED) VALUES (?, ?, ?, ?)"),
                { ctx.user.authId, message, addresses, platform::DateTime::currentDateTime().toWireText() });
            Storage::touch(db, QStringLiteral("KM_NOTIFICATION"));
        });
        return noAnswer();
    });
    t.add(QStringLiteral("TdsnActivity"), QStringLiteral("getTime"), [](CallContext&, const Params&) {
        return answer(platform::DateTime::currentDateTime().toWireText().toStdString());
    });
}

} // namespace appserver
