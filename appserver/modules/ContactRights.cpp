/*
 * Lets the rights of a contact be listed, read and replaced through three calls on the TdsnContact
 * module. The caller passes a contact's id while rights are stored per login, so reading and
 * replacing both go through authOfContact first. Replacing parses the wire list into a set before
 * the write starts, then checks the contact, deletes the stored rights and inserts the new ones
 * within one storage write.
 */
#include "appserver/store/ListQuery.h"
#include "appserver/store/Records.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/Methods.h"
#include "platform/ConversionError.h"
#include "server/u_RecContact.h"

#include <set>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// Turns a contact's id into the id of its login. An unknown contact and one without a login end in
// the same not-found error, so callers need no check of their own.
qint64 authOfContact(QSqlDatabase& db, qint64 contact)
{
    const QVariant auth = scalar(db, u"SELECT ID_AUTH FROM RO_PERSON WHERE ID = ?"_s, { contact });
    if (!auth.isValid() || auth.isNull())
        throw notFound(u"kontakt %1 neexistuje."_s.arg(contact));
    return auth.toLongLong();
}

// The rights a contact's login holds, granted by an administrator as a whole set.
void addContactRightMethods(MethodTable& t)
{
    const QString contact = u"TdsnContact"_s;
    // Only the administrators' rights dialog reads rights.
    t.add(contact, u"getRightList"_s, {}, [](CallContext& ctx, const Params&) {
        ctx.require({});
        return answer(tableToJson(ctx.storage.read([](QSqlDatabase& db) {
            return queryTable(db,
                { { u"ID"_s, ColumnType::Id }, { u"NAME"_s, ColumnType::Text, 200 },
                    { u"ID_RIGHT"_s, ColumnType::Id }, { u"NAME_RIGHT"_s, ColumnType::Text, 200 } },
                u"SELECT g.ID, g.NAME, r.ID, r.NAME || ' (' || r.CODE || ')' FROM KM_RIGHT r "
                "JOIN KM_RIGHT_GROUP g ON g.ID = r.ID_GROUP ORDER BY g.ID, r.ID"_s);
        })));
    });
    // A contact whose login holds no rights gives an empty table, an unknown contact an error.
    t.add(contact, u"getRights"_s, { { "ID", ParamType::Int64 } }, [](CallContext& ctx, const Params& p) {
        ctx.require({});
        const qint64 id = p.int64("ID");
        return answer(tableToJson(ctx.storage.read([&](QSqlDatabase& db) {
            return queryTable(db, { { u"ID"_s, ColumnType::Id } },
                u"SELECT ID_RIGHT FROM KM_AUTH_RIGHT WHERE ID_AUTH = ? ORDER BY ID_RIGHT"_s,
                { authOfContact(db, id) });
        })));
    });
    t.add(contact, u"setRights"_s, { { "ID", ParamType::Int64 }, { "RightList", ParamType::Json } },
        [](CallContext& ctx, const Params& p) {
            ctx.require({});
            const qint64 id = p.int64("ID");
            std::unique_ptr<TRightList> list;
            try {
                list = TRightList::FromJSON(wire::Json(p.value("RightList")));
            } catch (const platform::ConversionError& e) {
                throw badRequest(u"seznam práv: %1"_s.arg(QString::fromUtf8(e.what())));
            }
            std::set<qint64> rights;
            // Without a list the set stays empty, and the write below then removes every right of
            // the login. Repeats collapse in the set: 7, 3, 7 becomes 3, 7, so each right is
            // inserted once.
            if (list) {
                for (const auto& r : list->Rights) {
                    if (r)
                        rights.insert(r->IDRight);
                }
            }
            ctx.storage.write([&](QSqlDatabase& db) {
                const qint64 auth = authOfContact(db, id);
                // Compares logins, not contact ids, which is why the contact has to be resolved
                // first.
                if (auth == ctx.user.authId)
                    throw ServerError(CodeBadRequest, u"Oprávnění: vlastní oprávnění nelze měnit."_s);
                if (scalar(db, u"SELECT 1 FROM RO_PERSON WHERE ID = ? AND STATE = 'N'"_s, { id }).isValid())
                    throw badRequest(u"archivovaný kontakt nelze měnit."_s);
                run(db, u"DELETE FROM KM_AUTH_RIGHT WHERE ID_AUTH = ?"_s, { auth });
                for (const qint64 right : rights) {
                    // This check runs after the delete, so keeping the old rights when an id is
                    // unknown relies on ctx.storage.write undoing its work when the callback
                    // throws.
                    if (!scalar(db, u"SELECT 1 FROM KM_RIGHT WHERE ID = ?"_s, { right }).isValid())
                        throw notFound(u"právo %1 neexistuje."_s.arg(right));
                    run(db, u"INSERT INTO KM_AUTH_RIGHT (ID_AUTH, ID_RIGHT) VALUES (?, ?)"_s,
                        { auth, right });
                }
                Storage::touch(db, u"KM_AUTH_RIGHT"_s);
            });
            return noAnswer();
        });
}

const AreaRegistration contactRightsRegistration({ nullptr, addContactRightMethods });

} // namespace

} // namespace appserver
