/*
 * Registers the server's system calls in the method table: questions about the caller and the
 * server, the upkeep of login accounts, password changes and notifications. Handlers work from the
 * CallContext and the call's parameters and keep no state between calls apart from the cached
 * number formats. Reads run under the storage's shared lock; changes run in one write()
 * transaction that ends by touching the changed table, which is what lastTableChange reports on.
 * An exception thrown inside write() undoes the whole change.
 */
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

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

const QString System = u"TdsnSystem"_s;

// A notification is a short message typed into a dialog.
constexpr int MaxNotificationLength = 10000;
// Both limits are compared with QString::size(), which counts UTF-16 units, so an emoji outside
// the basic plane counts as two.
constexpr int MaxAddressListLength = 2000;

// The city's number and date formats, which the client takes over at login.
const platform::FormatSettings& czechFormats()
{
    // Built on the first call and shared afterwards; C++ runs this initialisation once even when
    // several threads arrive together.
    static const platform::FormatSettings formats
        = platform::FormatSettings::fromLocale(QLocale(QLocale::Czech, QLocale::Czechia));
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

// Only a missing or malformed fields object is an error here. A single field that is absent or of
// the wrong type becomes empty, 0 or false, and the callers' checks have to deal with that.
ProfileRecord readProfile(const nlohmann::json& json)
{
    if (!json.is_object() || !json.contains("fields") || !json["fields"].is_object())
        throw badRequest(u"profil nemá tvar záznamu."_s);
    const auto& f = json["fields"];
    auto text = [&](const char* n) {
        return f.contains(n) && f[n].is_string() ? QString::fromStdString(f[n].get<std::string>())
                                                 : QString();
    };
    auto number = [&](const char* n) {
        // A JSON 7 gives 7, while 7.0 or a quoted 7 gives 0, which setProfile refuses as a profile
        // id.
        return f.contains(n) && f[n].is_number_integer() ? qint64(f[n].get<std::int64_t>()) : qint64(0);
    };
    ProfileRecord r;
    r.id = number("ID");
    r.idProfile = number("IDProfile");
    r.loginName = text("LoginName").trimmed();
    r.changePassword
        = f.contains("ChangePassword") && f["ChangePassword"].is_boolean() && f["ChangePassword"].get<bool>();
    // Unlike the login name, passwords are not trimmed: spaces at either end are part of what gets
    // hashed.
    r.password = text("Password");
    r.passwordRe = text("PasswordRe");
    // Anything but exactly A, a missing field included, is stored as N, that is, not locked.
    r.locked = text("Locked") == QLatin1String("A") ? u"A"_s : u"N"_s;
    return r;
}

// Called inside write(), so the row cannot vanish before the UPDATE that follows. Without the
// check, an UPDATE for an unknown id would change no row and still look successful.
void requireAuthRow(QSqlDatabase& db, qint64 id)
{
    if (!scalar(db, u"SELECT 1 FROM KM_AUTH WHERE ID = ?"_s, { id }).isValid())
        throw notFound(u"přihlašovací identita %1 neexistuje."_s.arg(id));
}

// Checks the record's form first, then its ids and name against the database in the same
// transaction as the update. Saving also sets DISABLE to N, so it brings back an identity that
// resetProfile switched off; that one has lost its hash, and login refuses it until a password is
// set.
void setProfile(CallContext& ctx, const Params& p)
{
    ctx.require({});
    const ProfileRecord r = readProfile(p.value(0, "Profile"));
    if (r.loginName.isEmpty() || r.idProfile <= 0)
        throw badRequest(u"profil potřebuje přihlašovací jméno a profil."_s);
    // An empty confirmation is accepted and only a filled one must match: abc with no PasswordRe
    // passes, abc with abd is refused.
    if (r.changePassword
        && (r.password.trimmed().isEmpty() || (!r.passwordRe.isEmpty() && r.passwordRe != r.password)))
        throw ServerError(CodeBadRequest, u"Heslo: nové heslo je prázdné nebo se neshoduje s potvrzením."_s);
    // Hashed before write() because hashing is slow on purpose, and the exclusive lock would keep
    // other readers and writers waiting meanwhile.
    const QString hash
        = r.changePassword ? hashPassword(r.password, ctx.config.passwordIterations) : QString();
    ctx.storage.write([&](QSqlDatabase& db) {
        requireAuthRow(db, r.id);
        if (!scalar(db, u"SELECT 1 FROM KM_PROFILE WHERE ID = ?"_s, { r.idProfile }).isValid())
            throw notFound(u"profil %1 neexistuje."_s.arg(r.idProfile));
        // Login looks an account up by profile and name regardless of case, so two enabled rows
        // must not share both: where Novak exists, novak is refused. The row's own id is left out
        // so that it can be saved under its present name, and disabled rows do not reserve theirs.
        if (scalar(db,
                u"SELECT 1 FROM KM_AUTH WHERE ID <> ? AND ID_PROFILE = ? AND DISABLE = 'N' "
                "AND LOGIN_NAME = ? COLLATE NOCASE"_s,
                { r.id, r.idProfile, r.loginName })
                .isValid())
            throw ServerError(CodeDuplicateProfile,
                u"Profil: přihlašovací jméno %1 již v tomto profilu existuje."_s.arg(r.loginName));
        run(db,
            u"UPDATE KM_AUTH SET ID_PROFILE = ?, LOGIN_NAME = ?, LOCKED = ?, DISABLE = 'N' WHERE ID = ?"_s,
            { r.idProfile, r.loginName, r.locked, r.id });
        // A separate statement, so that saving without a password change leaves the stored hash as
        // it is.
        if (r.changePassword)
            run(db, u"UPDATE KM_AUTH SET PASSWORD_HASH = ? WHERE ID = ?"_s, { hash, r.id });
        Storage::touch(db, u"KM_AUTH"_s);
    });
}

// Disables the row instead of deleting it, so persons and notifications that refer to the identity
// keep their target. Clearing the hash means the old password does not return if setProfile
// enables the row again.
void resetProfile(CallContext& ctx, const Params& p)
{
    ctx.require({});
    const ProfileRecord r = readProfile(p.value(0, "Profile"));
    // Login takes enabled rows only, so a caller who disabled their own identity could not log in
    // again to undo it.
    if (r.id == ctx.user.authId)
        throw ServerError(CodeBadRequest, u"Profil: vlastní přihlášení nelze odebrat."_s);
    ctx.storage.write([&](QSqlDatabase& db) {
        requireAuthRow(db, r.id);
        run(db, u"UPDATE KM_AUTH SET DISABLE = 'A', PASSWORD_HASH = NULL WHERE ID = ?"_s, { r.id });
        Storage::touch(db, u"KM_AUTH"_s);
    });
}

} // namespace

void addSystemMethods(MethodTable& t)
{
    t.add(System, u"getRights"_s, [](CallContext& ctx, const Params&) {
        TJSONStringList list;
        list.List = QStringList(ctx.user.rights.begin(), ctx.user.rights.end());
        // Sorted so that the same rights give the same answer, whatever order the user's container
        // yields them in.
        list.List.sort();
        return answer(TJSONStringList::ToJSON(&list));
    });
    t.add(System, u"getUserInfo"_s, [](CallContext& ctx, const Params&) {
        TUserInfo info;
        info.IDAuth = ctx.user.authId;
        info.FullName = ctx.user.fullName;
        return answer(TUserInfo::ToJSON(&info));
    });
    t.add(System, u"getServerInfo"_s, [](CallContext& ctx, const Params&) {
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
    t.add(System, u"lastTableChange"_s, [](CallContext& ctx, const Params& p) {
        const QString table = p.text(0, "TableName").trimmed();
        return answer(ctx.storage.read([&](QSqlDatabase& db) { return Storage::lastChange(db, table); })
                          .toWireText()
                          .toStdString());
    });
    t.add(System, u"getSysParam"_s, [](CallContext& ctx, const Params& p) {
        const QString name = p.text(0, "ParamName");
        return answer(
            ctx.storage
                .read([&](QSqlDatabase& db) {
                    // For an unknown name scalar() returns an invalid value, which toString()
                    // turns into an empty string, so the client sees a missing parameter and an
                    // empty one alike.
                    return scalar(db, u"SELECT VALUE FROM SYS_PARAM WHERE NAME = ?"_s, { name }).toString();
                })
                .toStdString());
    });
    t.add(System, u"getProfiles"_s, [](CallContext& ctx, const Params&) {
        // The query runs under the shared lock; the conversion to JSON happens after read() has
        // returned and released it.
        return answer(tableToJson(ctx.storage.read([](QSqlDatabase& db) {
            return queryTable(db,
                { { u"ID"_s, ColumnType::Id }, { u"NAME"_s, ColumnType::Text, 100 },
                    { u"TYPE"_s, ColumnType::Text, 50 }, { u"STATE"_s, ColumnType::Flag, 1 },
                    { u"DEFAULT_VALUE"_s, ColumnType::Flag, 1 } },
                u"SELECT ID, NAME, TYPE, STATE, DEFAULT_VALUE FROM KM_PROFILE ORDER BY NAME, ID"_s);
        })));
    });
    t.add(System, u"setProfile"_s, [](CallContext& ctx, const Params& p) {
        setProfile(ctx, p);
        return noAnswer();
    });
    t.add(System, u"resetProfile"_s, [](CallContext& ctx, const Params& p) {
        resetProfile(ctx, p);
        return noAnswer();
    });
    // The account comes from the context and not from the parameters, so callers can change only
    // their own password.
    t.add(System, u"changePassword"_s, [](CallContext& ctx, const Params& p) {
        const QString password = p.text(0, "NewPassword");
        if (password.trimmed().isEmpty())
            throw ServerError(CodeBadRequest, u"Heslo: nové heslo nesmí být prázdné."_s);
        const QString hash = hashPassword(password, ctx.config.passwordIterations);
        ctx.storage.write([&](QSqlDatabase& db) {
            run(db, u"UPDATE KM_AUTH SET PASSWORD_HASH = ? WHERE ID = ?"_s, { hash, ctx.user.authId });
            Storage::touch(db, u"KM_AUTH"_s);
        });
        return noAnswer();
    });
    // Files the message as a row of KM_NOTIFICATION; nothing is sent from here.
    t.add(System, u"sendNotification"_s, [](CallContext& ctx, const Params& p) {
        ctx.require(u"Role_Notification"_s);
        const QString message = p.text(0, "Message");
        const QString addresses = p.text(1, "AddressList");
        if (message.trimmed().isEmpty())
            throw ServerError(CodeBadRequest, u"Oznámení: zpráva je prázdná."_s);
        // The limits are inclusive: 10000 units pass, 10001 are refused.
        if (message.size() > MaxNotificationLength || addresses.size() > MaxAddressListLength)
            throw ServerError(CodeBadRequest,
                u"Oznámení: zpráva smí mít nejvýše %1 znaků a adresy %2 znaků."_s.arg(MaxNotificationLength)
                    .arg(MaxAddressListLength));
        ctx.storage.write([&](QSqlDatabase& db) {
            run(db,
                u"INSERT INTO KM_NOTIFICATION (ID_AUTH_FROM, MESSAGE, ADDRESS_LIST, CREATED) VALUES (?, ?, ?, ?)"_s,
                { ctx.user.authId, message, addresses, platform::DateTime::currentDateTime().toWireText() });
            Storage::touch(db, u"KM_NOTIFICATION"_s);
        });
        return noAnswer();
    });
    t.add(u"TdsnActivity"_s, u"getTime"_s, [](CallContext&, const Params&) {
        return answer(platform::DateTime::currentDateTime().toWireText().toStdString());
    });
}

} // namespace appserver
