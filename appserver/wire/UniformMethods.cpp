/*
 * Registers the same set of list, filter, order and record methods for each catalogue module that
 * has methods. Reads of a list check the read rights, combine the account's stored state with the
 * store's fixed conditions in listOf() and run the resulting ListQuery against the storage. The
 * setters change that stored state, so they decide what later pages, counts and positions show.
 * Write methods are added only for writable modules and share one handler that differs by
 * WriteKind.
 */
#include "appserver/store/Catalogue.h"
#include "appserver/store/ListQuery.h"
#include "appserver/store/RecordWriter.h"
#include "appserver/store/Records.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/Methods.h"

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

ListQuery listOf(CallContext& ctx, const Module& m, const QString& store)
{
    ListState state = ctx.sessions.listState(ctx.user.authId, m.name, store);
    // Added to this call's copy only: the fixed conditions are neither stored with the account's
    // filter nor returned by getFiltr, which reads the state directly.
    if (const auto fixed = m.storeConditions.find(store); fixed != m.storeConditions.end())
        state.filter.insert(state.filter.end(), fixed->second.begin(), fixed->second.end());
    return ListQuery(m, state, ctx.user);
}

void requireWrite(CallContext& ctx, const QStringList& rights)
{
    if (rights.isEmpty())
        ctx.require({});
    else
        ctx.requireAny(rights);
}

// The handler keeps the bare module pointer, so the module must live as long as the method table.
Handler writer(const Module* m, WriteKind kind)
{
    return [m, kind](CallContext& ctx, const Params& p) {
        if (!m->rightsByRow) // decided inside the write
            requireWrite(ctx,
                kind == WriteKind::Add          ? m->rightNew
                    : kind == WriteKind::Update ? m->rightEdit
                                                : m->rightDelete);
        const nlohmann::json& record = p.value("Record");
        const QString store = p.text("Store");
        const bool getPosition = p.boolean("GetPosition");
        // The settings rule runs in the same write callback and on the same database handle as the
        // record, after it, because it needs the id that was written.
        const qint64 id = ctx.storage.write([&](QSqlDatabase& db) {
            const qint64 written = writeRecord(db, *m, kind, record, ctx.user);
            if (m->settingsRule)
                m->settingsRule(db, kind, written, ctx.config);
            return written;
        });
        // The position is looked up after the write has returned, so it is that of the record as
        // written, under the account's current filter and order. Without GetPosition no list is
        // built and 0 is answered.
        return answer(resultRecord(id, getPosition ? listOf(ctx, *m, store).position(ctx.storage, id) : 0));
    };
}

// setFiltr and setOrder: change one half of the store's state, refusing names the module does not know.
Handler stateSetter(const Module* m, void (*change)(ListState&, const Params&))
{
    return [m, change](CallContext& ctx, const Params& p) {
        const QString store = p.text("Store");
        // The check runs inside the change, so a state it refuses by throwing is never stored; it
        // is repeated when the change has to be made again on a newer state.
        ctx.sessions.changeListState(ctx.user.authId, m->name, store, [&](ListState& state) {
            change(state, p);
            ListQuery::check(*m, state, ctx.user);
        });
        return noAnswer();
    };
}

void addModule(MethodTable& t, const Module* m)
{
    const Signature store = { { "Store", ParamType::Text } };
    t.add(m->name, u"getResultLimit"_s,
        { { "From", ParamType::Int32 }, { "Count", ParamType::Int32 }, { "Store", ParamType::Text } },
        [m](CallContext& ctx, const Params& p) {
            ctx.requireAny(m->rightsRead);
            const int from = p.int32("From");
            const int count = p.int32("Count");
            const ListQuery q = listOf(ctx, *m, p.text("Store"));
            // Rows count from 1, so this is the first page; its size is kept for getRecordCount,
            // which passes it to the count. It comes after listOf(), which has by then refused an
            // unknown store.
            if (from == 1)
                ctx.sessions.firstPageAsked(ctx.user.authId, m->name, p.text("Store"), count);
            return writtenAnswer(ctx.storage.read([&](QSqlDatabase& db) { return q.page(db, from, count); }));
        });
    t.add(m->name, u"getResult"_s, store, [m](CallContext& ctx, const Params& p) {
        ctx.requireAny(m->rightsRead);
        const ListQuery q = listOf(ctx, *m, p.text("Store"));
        return writtenAnswer(ctx.storage.read([&](QSqlDatabase& db) { return q.all(db); }));
    });
    t.add(m->name, u"getRecordCount"_s, store, [m](CallContext& ctx, const Params& p) {
        ctx.requireAny(m->rightsRead);
        const ListQuery q = listOf(ctx, *m, p.text("Store"));
        // The number of rows is 0 when the account has no state for this store or has asked no
        // first page since setting one.
        return answer(
            q.count(ctx.storage, ctx.sessions.firstPageRows(ctx.user.authId, m->name, p.text("Store"))));
    });
    t.add(m->name, u"getRecord"_s, { { "ID", ParamType::Int64 } }, [m](CallContext& ctx, const Params& p) {
        ctx.requireAny(m->rightsRead);
        const qint64 id = p.int64("ID");
        // Takes no Store, so neither the account's filter nor the store's fixed conditions are
        // passed on; the user is, along with the id.
        return writtenAnswer(
            ctx.storage.read([&](QSqlDatabase& db) { return ListQuery::record(db, *m, id, ctx.user); }));
    });
    // Replaces the whole filter and leaves the order as it was; setOrder does the reverse.
    t.add(m->name, u"setFiltr"_s, { { "Condition", ParamType::Json }, { "Store", ParamType::Text } },
        stateSetter(
            m, [](ListState& s, const Params& p) { s.filter = filterFromJson(p.value("Condition")); }));
    t.add(m->name, u"getFiltr"_s, store, [m](CallContext& ctx, const Params& p) {
        return answer(filterToJson(ctx.sessions.listState(ctx.user.authId, m->name, p.text("Store")).filter));
    });
    t.add(m->name, u"setOrder"_s, { { "Fields", ParamType::Json }, { "Store", ParamType::Text } },
        stateSetter(m, [](ListState& s, const Params& p) { s.sort = sortFromJson(p.value("Fields")); }));
    // A module that is not writable gets the reading and state methods above and nothing below.
    if (!m->writable)
        return;
    const Signature write = { { "Record", ParamType::Json }, { "Store", ParamType::Text },
        { "GetPosition", ParamType::Boolean, true } };
    t.add(m->name, u"addRecord"_s, write, writer(m, WriteKind::Add));
    t.add(m->name, u"updRecord"_s, write, writer(m, WriteKind::Update));
    t.add(m->name, u"delRecord"_s, write, writer(m, WriteKind::Archive));
    if (m->undelete)
        t.add(m->name, u"undelRecord"_s, write, writer(m, WriteKind::Renew));
}

} // namespace

void addUniformMethods(MethodTable& table)
{
    // The handlers point into the modules the catalogue owns, so the table must not be used after
    // they are gone.
    for (const auto& m : Catalogue::instance().modules()) {
        if (m->methods)
            addModule(table, m.get());
    }
}

} // namespace appserver
