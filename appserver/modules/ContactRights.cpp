#include "appserver/ListQuery.h"
#include "appserver/Methods.h"
#include "appserver/Records.h"
#include "appserver/Storage.h"
#include "platform/ConversionError.h"
#include "server/u_RecContact.h"

#include <set>

namespace appserver {

namespace {

qint64 authOfContact(QSqlDatabase& db, qint64 contact)
{
    const QVariant auth = scalar(db, QStringLiteral("SELECT ID_AUTH FROM RO_PERSON WHERE ID = ?"), { contact });
    if (!auth.isValid() || auth.isNull())
        throw notFound(QStringLiteral("kontakt %1 neexistuje.").arg(contact));
    return auth.toLongLong();
}

} // namespace

// The rights a contact's login holds, granted by an administrator as a whole set.
void addContactRightMethods(MethodTable& t)
{
    const QString contact = QStringLiteral("TdsnContact");
    t.add(contact, QStringLiteral("getRightList"), [](CallContext& ctx, const Params&) {
        return answer(tableToJson(ctx.storage.read([](QSqlDatabase& db) {
            return queryTable(db,
                              { { QStringLiteral("ID"), ColumnType::Id }, { QStringLiteral("NAME"), ColumnType::Text, 200 },
                                { QStringLiteral("ID_RIGHT"), ColumnType::Id }, { QStringLiteral("NAME_RIGHT"), ColumnType::Text, 200 } },
                              QStringLiteral("SELECT g.ID, g.NAME, r.ID, r.NAME || ' (' || r.CODE || ')' FROM KM_RIGHT r "
                                             "JOIN KM_RIGHT_GROUP g ON g.ID = r.ID_GROUP ORDER BY g.ID, r.ID"));
        })));
    });
    t.add(contact, QStringLiteral("getRights"), [](CallContext& ctx, const Params& p) {
        const qint64 id = p.int64(0, "ID");
        return answer(tableToJson(ctx.storage.read([&](QSqlDatabase& db) {
            return queryTable(db, { { QStringLiteral("ID"), ColumnType::Id } },
                              QStringLiteral("SELECT ID_RIGHT FROM KM_AUTH_RIGHT WHERE ID_AUTH = ? ORDER BY ID_RIGHT"),
                              { authOfContact(db, id) });
        })));
    });
    t.add(contact, QStringLiteral("setRights"), [](CallContext& ctx, const Params& p) {
        ctx.require({});
        const qint64 id = p.int64(0, "ID");
        std::unique_ptr<TRightList> list;
        try {
            list = TRightList::FromJSON(wire::Json(p.value(1, "RightList")));
        } catch (const platform::ConversionError& e) {
            throw badRequest(QStringLiteral("seznam práv: %1").arg(QString::fromUtf8(e.what())));
        }
        std::set<qint64> rights;
        if (list) {
            for (const auto& r : list->Rights) {
                if (r)
                    rights.insert(r->IDRight);
            }
        }
        ctx.storage.write([&](QSqlDatabase& db) {
            const qint64 auth = authOfContact(db, id);
            if (auth == ctx.user.authId && !rights.count(scalar(db, QStringLiteral("SELECT ID FROM KM_RIGHT WHERE CODE = 'Role_Admin'")).toLongLong()))
                throw ServerError(CodeBadRequest, QStringLiteral("Oprávnění: vlastní právo správce nelze odebrat."));
            run(db, QStringLiteral("DELETE FROM KM_AUTH_RIGHT WHERE ID_AUTH = ?"), { auth });
            for (const qint64 right : rights) {
                if (!scalar(db, QStringLiteral("SELECT 1 FROM KM_RIGHT WHERE ID = ?"), { right }).isValid())
                    throw notFound(QStringLiteral("právo %1 neexistuje.").arg(right));
                run(db, QStringLiteral("INSERT INTO KM_AUTH_RIGHT (ID_AUTH, ID_RIGHT) VALUES (?, ?)"), { auth, right });
            }
            Storage::touch(db, QStringLiteral("KM_AUTH_RIGHT"));
        });
        return noAnswer();
    });
}

} // namespace appserver
