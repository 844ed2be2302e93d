/*
 * Answers the system calls of the client: who the user is and what rights he has, server settings,
 * table changes, login profiles, passwords, notifications and the time. addSystemMethods binds
 * each call name to a handler, which takes its input from Params, the user and configuration from
 * CallContext, and reaches the database through ctx.storage. Changes to a login pass through
 * readProfile and the row checks before KM_AUTH is updated. Handlers that write finish with
 * Storage::touch on the changed table, and a new one should do the same.
 */
#include "appserver/access/PasswordHash.h"
#include "appserver/modules/ProjectTimeSheet.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/ListQuery.h"
#include "appserver/store/Records.h"
#include "appserver/store/ServerConfig.h"
#include "appserver/store/Storage.h"
#include "appserver/store/Values.h"
#include "appserver/wire/Methods.h"
#include "platform/ConversionError.h"
#include "platform/FormatSettings.h"
#include "server/u_globalRecord.h"
#include "server/u_recProfile.h"

#include <QLocale>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

const QString System = u"TdsnSystem"_s;

// A notification is a short message typed into a dialog.
constexpr int MaxNotificationLength = 10000;
// Limits the whole address text, not the number of addresses.
constexpr int MaxAddressListLength = 2000;

// The city's number and date formats, which the client takes over at login.
const platform::FormatSettings& czechFormats()
{
    // Built on the first call and shared by later ones; C++ guarantees that concurrent first calls
    // build it once.
    static const platform::FormatSettings formats = [] {
        platform::FormatSettings s
            = platform::FormatSettings::fromLocale(QLocale(QLocale::Czech, QLocale::Czechia));
        // The four-digit year the users type and read ("31.12.2021"), not the locale's two.
        s.shortDateFormat = u"dd/mm/yyyy"_s;
        return s;
    }();
    return formats;
}

// The login-profile record of a call; the login name is compared and stored trimmed.
TAuthProfileRecord readProfile(const nlohmann::json& json)
{
    // Input can fail in two ways, by a ConversionError or by a null record, and both become a bad
    // request. The record is returned by value, so callers own their copy.
    std::unique_ptr<TAuthProfileRecord> r;
    try {
        r = TAuthProfileRecord::FromJSON(wire::Json(json));
    } catch (const platform::ConversionError& e) {
        throw badRequest(u"profil: %1"_s.arg(QString::fromUtf8(e.what())));
    }
    if (!r)
        throw badRequest(u"profil nemá tvar záznamu."_s);
    // Trimming here lets setProfile refuse a name of blanks with a plain isEmpty test. The
    // password is left as typed.
    r->LoginName = r->LoginName.trimmed();
    // Only an exact "A" locks the login; an empty text or a small "a" becomes "N".
    r->Locked = r->Locked == QLatin1String("A") ? u"A"_s : u"N"_s;
    return *r;
}

// An UPDATE that matches no row succeeds silently in SQL, so without this check a wrong id would
// look like a saved change.
void requireAuthRow(QSqlDatabase& db, qint64 id)
{
    if (!scalar(db, u"SELECT 1 FROM KM_AUTH WHERE ID = ?"_s, { id }).isValid())
        throw notFound(u"přihlašovací identita %1 neexistuje."_s.arg(id));
}

// A login is given or its rights changed only for a contact in use.
void requireActiveContact(QSqlDatabase& db, qint64 auth)
{
    // Only a contact marked 'N' blocks the change; a login with no contact row passes.
    if (scalar(db, u"SELECT 1 FROM RO_PERSON WHERE ID_AUTH = ? AND STATE = 'N'"_s, { auth }).isValid())
        throw badRequest(u"archivovaný kontakt nelze měnit."_s);
}

void setProfile(CallContext& ctx, const Params& p)
{
    ctx.require({});
    const TAuthProfileRecord r = readProfile(p.value("Profile"));
    if (r.LoginName.isEmpty() || r.IDProfile <= 0)
        throw badRequest(u"profil potřebuje přihlašovací jméno a profil."_s);
    // Blanks alone do not make a password, but the comparison uses the untrimmed texts, so "abc"
    // and "abc " do not match. The confirmation is compared only when it is filled in.
    if (r.ChangePassword
        && (r.Password.trimmed().isEmpty() || (!r.PasswordRe.isEmpty() && r.PasswordRe != r.Password)))
        throw ServerError(CodeBadRequest, u"Heslo: nové heslo je prázdné nebo se neshoduje s potvrzením."_s);
    // Hashed before the write starts, so the iterated hashing does not lengthen it. The hash stays
    // empty when the password is not changing, and is then not stored.
    const QString hash
        = r.ChangePassword ? hashPassword(r.Password, ctx.config.passwordIterations) : QString();
    ctx.storage.write([&](QSqlDatabase& db) {
        requireAuthRow(db, r.ID);
        requireActiveContact(db, r.ID);
        if (!scalar(db, u"SELECT 1 FROM KM_PROFILE WHERE ID = ?"_s, { r.IDProfile }).isValid())
            throw notFound(u"profil %1 neexistuje."_s.arg(r.IDProfile));
        // The name must be unique among enabled logins of the same profile, ignoring ASCII case:
        // Novak and NOVAK clash within profile 3, but one may be in profile 3 and the other in
        // profile 4. The login's own row is left out, or saving it unchanged would clash with
        // itself.
        if (scalar(db,
                u"SELECT 1 FROM KM_AUTH WHERE ID <> ? AND ID_PROFILE = ? AND DISABLE = 'N' "
                "AND LOGIN_NAME = ? COLLATE NOCASE"_s,
                { r.ID, r.IDProfile, r.LoginName })
                .isValid())
            throw ServerError(CodeDuplicateProfile,
                u"Profil: přihlašovací jméno %1 již v tomto profilu existuje."_s.arg(r.LoginName));
        // An active login keeps its name and profile; only its password and lock change.
        if (scalar(db,
                u"SELECT 1 FROM KM_AUTH WHERE ID = ? AND DISABLE = 'N' "
                "AND (ID_PROFILE IS NOT ? OR LOGIN_NAME IS NOT ? COLLATE NOCASE)"_s,
                { r.ID, r.IDProfile, r.LoginName })
                .isValid())
            throw ServerError(CodeBadRequest, u"Profil: aktivní přihlášení nemění jméno ani profil."_s);
        // Setting DISABLE to 'N' also brings a disabled login back into use. For a login already
        // active the name can differ here only in letter case, because the check above compares
        // with NOCASE.
        run(db,
            u"UPDATE KM_AUTH SET ID_PROFILE = ?, LOGIN_NAME = ?, LOCKED = ?, DISABLE = 'N' WHERE ID = ?"_s,
            { r.IDProfile, r.LoginName, r.Locked, r.ID });
        // Without a password change the stored hash stays as it is. A login cleared by
        // resetProfile has none, so it remains without one until a password is set.
        if (r.ChangePassword)
            run(db, u"UPDATE KM_AUTH SET PASSWORD_HASH = ? WHERE ID = ?"_s, { hash, r.ID });
        Storage::touch(db, u"KM_AUTH"_s);
    });
}

void resetProfile(CallContext& ctx, const Params& p)
{
    ctx.require({});
    const TAuthProfileRecord r = readProfile(p.value("Profile"));
    // Only the ID of the record matters in this call. The test keeps a user from disabling the
    // login he is working under.
    if (r.ID == ctx.user.authId)
        throw ServerError(CodeBadRequest, u"Profil: vlastní přihlášení nelze odebrat."_s);
    ctx.storage.write([&](QSqlDatabase& db) {
        requireAuthRow(db, r.ID);
        // The row is kept with its name and profile, so references to its id still hold. Being
        // disabled, it no longer counts in the duplicate check of setProfile, and another login
        // may take the name.
        run(db, u"UPDATE KM_AUTH SET DISABLE = 'A', PASSWORD_HASH = NULL WHERE ID = ?"_s, { r.ID });
        Storage::touch(db, u"KM_AUTH"_s);
    });
}

void addSystemMethods(MethodTable& t)
{
    const Signature none;
    const Signature profile = { { "Profile", ParamType::Json } };
    t.add(System, u"getRights"_s, none, [](CallContext& ctx, const Params&) {
        TJSONStringList list;
        list.List = QStringList(ctx.user.rights.begin(), ctx.user.rights.end());
        // Sorting makes the answer independent of the order in which the user's rights are held.
        list.List.sort();
        return answer(TJSONStringList::ToJSON(&list));
    });
    t.add(System, u"getUserInfo"_s, none, [](CallContext& ctx, const Params&) {
        TUserInfo info;
        info.IDAuth = ctx.user.authId;
        info.FullName = ctx.user.fullName;
        return answer(TUserInfo::ToJSON(&info));
    });
    t.add(System, u"getServerInfo"_s, none, [](CallContext& ctx, const Params&) {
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
    t.add(System, u"lastTableChange"_s, { { "TableName", ParamType::Text } },
        [](CallContext& ctx, const Params& p) {
            // The name is trimmed here, while getSysParam below looks its name up exactly as sent.
            const QString table = p.text("TableName").trimmed();
            return answer(ctx.storage.read([&](QSqlDatabase& db) { return Storage::lastChange(db, table); })
                              .toWireText()
                              .toStdString());
        });
    t.add(System, u"getSysParam"_s, { { "ParamName", ParamType::Text } },
        [](CallContext& ctx, const Params& p) {
            // The schedule row limit comes from the server configuration and is answered before
            // SYS_PARAM is consulted, so a table row of that name has no effect.
            const QString name = p.text("ParamName");
            // The server's own bounds that a client checks before it sends much.
            if (name == QLatin1String(MaxScheduleRowsParam))
                return answer(QString::number(ctx.config.maxScheduleRows).toStdString());
            return answer(ctx.storage
                              .read([&](QSqlDatabase& db) {
                                  // An unknown parameter is no error: the missing value turns into
                                  // an empty text.
                                  return scalar(db, u"SELECT VALUE FROM SYS_PARAM WHERE NAME = ?"_s, { name })
                                      .toString();
                              })
                              .toStdString());
        });
    t.add(System, u"getProfiles"_s, none, [](CallContext& ctx, const Params&) {
        ctx.require({});
        return answer(tableToJson(ctx.storage.read([](QSqlDatabase& db) {
            // The column list and the SELECT give the same five columns in the same order; change
            // them together. Ordering by ID after NAME keeps profiles of equal name in a fixed
            // order.
            return queryTable(db,
                { { u"ID"_s, ColumnType::Id }, { u"NAME"_s, ColumnType::Text, 100 },
                    { u"TYPE"_s, ColumnType::Text, 50 }, { u"STATE"_s, ColumnType::Flag, 1 },
                    { u"DEFAULT_VALUE"_s, ColumnType::Flag, 1 } },
                u"SELECT ID, NAME, TYPE, STATE, DEFAULT_VALUE FROM KM_PROFILE ORDER BY NAME, ID"_s);
        })));
    });
    t.add(System, u"setProfile"_s, profile, [](CallContext& ctx, const Params& p) {
        setProfile(ctx, p);
        return noAnswer();
    });
    t.add(System, u"resetProfile"_s, profile, [](CallContext& ctx, const Params& p) {
        resetProfile(ctx, p);
        return noAnswer();
    });
    t.add(System, u"changePassword"_s, { { "NewPassword", ParamType::Text } },
        [](CallContext& ctx, const Params& p) {
            // Blanks alone are refused, but a password with blanks around it is hashed with them,
            // as in setProfile.
            const QString password = p.text("NewPassword");
            if (password.trimmed().isEmpty())
                throw ServerError(CodeBadRequest, u"Heslo: nové heslo nesmí být prázdné."_s);
            const QString hash = hashPassword(password, ctx.config.passwordIterations);
            ctx.storage.write([&](QSqlDatabase& db) {
                // The id comes from the call context, not from a parameter, so users change only
                // their own password here.
                run(db, u"UPDATE KM_AUTH SET PASSWORD_HASH = ? WHERE ID = ?"_s, { hash, ctx.user.authId });
                Storage::touch(db, u"KM_AUTH"_s);
            });
            return noAnswer();
        });
    t.add(System, u"sendNotification"_s,
        { { "Message", ParamType::Text }, { "AddressList", ParamType::Text } },
        [](CallContext& ctx, const Params& p) {
            ctx.require(u"Role_Notification"_s);
            const QString message = p.text("Message");
            const QString addresses = p.text("AddressList");
            if (message.trimmed().isEmpty())
                throw ServerError(CodeBadRequest, u"Oznámení: zpráva je prázdná."_s);
            // Exactly 10000 characters still pass and 10001 do not. QString::size counts UTF-16
            // units, so an emoji outside the basic plane counts as two.
            if (message.size() > MaxNotificationLength || addresses.size() > MaxAddressListLength)
                throw ServerError(CodeBadRequest,
                    u"Oznámení: zpráva smí mít nejvýše %1 znaků a adresy %2 znaků."_s
                        .arg(MaxNotificationLength)
                        .arg(MaxAddressListLength));
            ctx.storage.write([&](QSqlDatabase& db) {
                // The handler's work ends with storing the row; it does no delivery itself.
                // CREATED is saved in the same wire text form that getTime answers with.
                run(db,
                    u"INSERT INTO KM_NOTIFICATION (ID_AUTH_FROM, MESSAGE, ADDRESS_LIST, CREATED) VALUES (?, ?, ?, ?)"_s,
                    { ctx.user.authId, message, addresses,
                        platform::DateTime::currentDateTime().toWireText() });
                Storage::touch(db, u"KM_NOTIFICATION"_s);
            });
            return noAnswer();
        });
    // Registered under a module name of its own, and answers from the server's clock without
    // touching the database.
    t.add(u"TdsnActivity"_s, u"getTime"_s, none, [](CallContext&, const Params&) {
        return answer(platform::DateTime::currentDateTime().toWireText().toStdString());
    });
}

// The mirror of an area that only declares modules: the first entry is empty and the second adds
// the wire methods.
const AreaRegistration systemModuleRegistration({ nullptr, addSystemMethods });

} // namespace

} // namespace appserver
