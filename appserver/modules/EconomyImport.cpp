#include "appserver/access/ProjectRights.h"
#include "appserver/modules/DocumentList.h"
#include "appserver/modules/EconomyKinds.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/ServerConfig.h"
#include "appserver/store/Storage.h"
#include "appserver/store/TableJson.h"
#include "appserver/wire/JobRunner.h"
#include "appserver/wire/Methods.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

using namespace Qt::StringLiterals;

// The accounting system the server imports from, simulated: its documents per project and kind
// (EC_SOURCE_DOC), the contracts' files in revisions (EC_CON_DOC, EC_CON_DOC_REV), and the import
// jobs (EC_IMPORT_JOB), which run once their delay has passed, on the server's job thread: the
// calls that start them and the queue's checks never wait for an import.

namespace appserver {

namespace {

const QString viewRight = u"Role_Project_Economy_View"_s;
const QString editRight = u"Role_Project_Economy_Edit"_s;
const QString importTable = u"PP_PROJ_ECO_IMPORT"_s;

// REQ_STATUS of the queue list: the job still runs, or it failed and is listed once to say so.
constexpr int Running = 1;
constexpr int Failed = 2;

using Kind = EconomyKind;

const Kind* kindOf(const QString& code)
{
    for (const Kind& k : economyKinds()) {
        if (k.code == code)
            return &k;
    }
    return nullptr;
}

void declareAccounting(Catalogue& c)
{
    c.add(keptTable(u"EC_SOURCE_DOC"_s,
        { id(u"ID_PROJ"_s), text(u"DOC_TYPE"_s, 3), text(u"SOURCE_KEY"_s, 64),
            text(u"SOURCE_VALUES"_s, 100000) }));
    Module jobs = keptTable(u"EC_IMPORT_JOB"_s,
        { id(u"ID_AUTH"_s), id(u"ID_PROJ"_s), text(u"DOC_TYPE"_s, 3), text(u"PROJECT_ID"_s, 64),
            integer(u"REQ_STATUS"_s), id(u"DUE_MS"_s), text(u"RESULT"_s, 4), flag(u"REPORTED"_s),
            text(u"MESSAGE"_s, 500) });
    jobs.lookupColumns = { u"RESULT"_s }; // the running jobs among all that ever ran
    c.add(std::move(jobs));
    c.add(keptTable(u"EC_CON_DOC"_s,
        { text(u"SOURCE_KEY"_s, 64), text(u"DISPLAY_NAME"_s, 100), text(u"FILE_NAME"_s, 100),
            text(u"EXTENSION"_s, 5), text(u"MIME_TYPE"_s, 100), flag(u"DELETED_FLAG"_s),
            text(u"CREATED_BY_NAME"_s, 120), date(u"CREATION_DATE"_s) }));
    // CONTENT holds the revision's bytes: SQLite keeps a bound byte array as it is.
    c.add(keptTable(u"EC_CON_DOC_REV"_s,
        { id(u"ID_DOC"_s), integer(u"REVISION"_s), integer(u"FILE_SIZE"_s), text(u"CONTENT"_s, 0),
            text(u"UPDATED_BY_NAME"_s, 120), date(u"UPDATE_DATE"_s) }));
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// One row of an import: its insert and the values it binds.
struct ImportRow {
    QString sql;
    QVariantList binds;
};

// The project's documents of the kind that no row carries yet, as the rows to insert; throws to
// fail the job. The key is compared as the mark column holds it (a number for ID_DOC), so the
// mark's index finds it.
std::vector<ImportRow> freshRows(QSqlDatabase& db, const ServerConfig& config, const Kind& kind,
    qint64 project, qint64 author, const QString& now)
{
    if (config.accountingOutage)
        throw badRequest(u"ekonomický systém není dostupný."_s);
    if (!scalar(db, u"SELECT 1 FROM EC_SOURCE_DOC WHERE ID_PROJ = ?"_s, { project }).isValid())
        throw badRequest(u"projekt není v ekonomickém systému veden."_s);
    const Module& m = *kind.module;
    const bool numeric = m.column(kind.mark)->type != ColumnType::Text;
    const QString key = numeric ? u"CAST(s.SOURCE_KEY AS INTEGER)"_s : u"s.SOURCE_KEY"_s;
    QSqlQuery sources = run(db,
        u"SELECT SOURCE_KEY, SOURCE_VALUES FROM EC_SOURCE_DOC s WHERE ID_PROJ = ? AND DOC_TYPE = ? AND NOT "
        "EXISTS (SELECT 1 FROM %1 t WHERE t.%2 = %3) ORDER BY ID"_s.arg(m.table, kind.mark, key),
        { project, kind.code });
    std::vector<ImportRow> rows;
    while (sources.next()) {
        const QString sourceKey = sources.value(0).toString();
        const QJsonObject values = QJsonDocument::fromJson(sources.value(1).toString().toUtf8()).object();
        QStringList names = { u"ID_PROJ"_s, kind.mark, u"STATE"_s, u"CREATE_ID_AUTH"_s, u"CREATE_TIME"_s,
            u"CHANGE_ID_AUTH"_s, u"CHANGE_TIME"_s };
        QVariantList binds = { project, numeric ? QVariant(sourceKey.toLongLong()) : sourceKey, u"A"_s,
            author, now, author, now };
        for (auto it = values.begin(); it != values.end(); ++it) {
            const Column* c = m.column(it.key());
            if (!c || c->source != ColumnSource::Record || names.contains(c->name))
                continue;
            names << c->name;
            binds << it.value().toVariant();
        }
        rows.push_back({ u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(
                             m.table, names.join(u", "_s), QStringList(names.size(), u"?"_s).join(u", "_s)),
            std::move(binds) });
    }
    return rows;
}

// Rows per write transaction: short enough that readers and other writers wait no longer than a
// page turn.
constexpr size_t importBatch = 250;

// Copies the project's new documents of the kind: read first, then written a batch per
// transaction, so no lock is held while the rows are built; throws to fail the job. A failure
// half-way keeps the batches written, which the next import does not copy again.
void importKind(Storage& storage, const ServerConfig& config, const Kind& kind, qint64 project, qint64 author)
{
    const QString now = platform::DateTime::currentDateTime().toWireText();
    const std::vector<ImportRow> rows
        = storage.read([&](QSqlDatabase& db) { return freshRows(db, config, kind, project, author, now); });
    for (size_t first = 0; first < rows.size(); first += importBatch) {
        storage.write([&](QSqlDatabase& db) {
            for (size_t i = first; i < std::min(rows.size(), first + importBatch); ++i)
                run(db, rows[i].sql, rows[i].binds);
            Storage::touch(db, kind.module->table);
        });
    }
    storage.write([&](QSqlDatabase& db) {
        run(db,
            u"INSERT INTO %1 (ID_PROJ, DOC_TYPE, IMPORT_TIME, ID_AUTH) VALUES (?, ?, ?, ?)"_s.arg(
                importTable),
            { project, kind.code, now, author });
    });
}

// Runs the jobs whose delay has passed, one at a time; a job's failure is kept with it, never
// raised. Returns when the next waiting job is due.
std::optional<qint64> runDueJobs(Storage& storage, const ServerConfig& config)
{
    struct Job {
        qint64 id, project;
        QString code;
        qint64 author;
    };
    const std::vector<Job> jobs = storage.read([&](QSqlDatabase& db) {
        QSqlQuery q = run(db,
            u"SELECT ID, ID_PROJ, DOC_TYPE, ID_AUTH FROM EC_IMPORT_JOB WHERE RESULT = 'RUN' AND DUE_MS <= ? "
            "ORDER BY ID"_s,
            { nowMs() });
        std::vector<Job> due;
        while (q.next())
            due.push_back({ q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(),
                q.value(3).toLongLong() });
        return due;
    });
    for (const Job& job : jobs) {
        QString result = u"DONE"_s;
        QString message;
        try {
            const Kind* kind = kindOf(job.code);
            if (!kind)
                throw badRequest(u"neznámý druh dokladu %1."_s.arg(job.code));
            importKind(storage, config, *kind, job.project, job.author);
        } catch (const std::exception& e) { // a job that failed ends, never to be retried unasked
            result = u"FAIL"_s;
            message = QString::fromUtf8(e.what());
        }
        storage.write([&](QSqlDatabase& db) {
            run(db, u"UPDATE EC_IMPORT_JOB SET RESULT = ?, REQ_STATUS = ?, MESSAGE = ? WHERE ID = ?"_s,
                { result, result == QLatin1String("FAIL") ? Failed : 0, message, job.id });
        });
    }
    const QVariant next = storage.read([](QSqlDatabase& db) {
        return scalar(db, u"SELECT MIN(DUE_MS) FROM EC_IMPORT_JOB WHERE RESULT = 'RUN'"_s);
    });
    return next.isNull() ? std::nullopt : std::optional<qint64>(next.toLongLong());
}

// Has the job thread run the user's waiting jobs once they are due (also those queued before
// the server started): the user's calls start the import, never run it.
void startDueJobs(CallContext& ctx)
{
    const QVariant first = ctx.storage.read([&](QSqlDatabase& db) {
        return scalar(db, u"SELECT MIN(DUE_MS) FROM EC_IMPORT_JOB WHERE RESULT = 'RUN' AND ID_AUTH = ?"_s,
            { ctx.user.authId });
    });
    if (first.isNull())
        return;
    Storage& storage = ctx.storage;
    const ServerConfig& config = ctx.config;
    ctx.jobs.schedule(
        u"import"_s, first.toLongLong(), [&storage, &config] { return runDueJobs(storage, config); });
}

// Queues a job of the kind unless the user has one running for the project already.
void queueJob(QSqlDatabase& db, const ServerConfig& config, const UserIdentity& user, qint64 project,
    const QString& projectId, const QString& code)
{
    if (scalar(db,
            u"SELECT 1 FROM EC_IMPORT_JOB WHERE ID_AUTH = ? AND ID_PROJ = ? AND DOC_TYPE = ? AND RESULT = 'RUN'"_s,
            { user.authId, project, code })
            .isValid())
        return;
    run(db,
        u"INSERT INTO EC_IMPORT_JOB (ID_AUTH, ID_PROJ, DOC_TYPE, PROJECT_ID, REQ_STATUS, DUE_MS, RESULT, "
        u"REPORTED) "
        "VALUES (?, ?, ?, ?, ?, ?, 'RUN', 'N')"_s,
        { user.authId, project, code, projectId, Running, nowMs() + config.importDelayMs });
}

// Starts the import of the given kinds of a project for the caller, who must be able to edit it.
Answer startImport(CallContext& ctx, qint64 project, const QStringList& codes)
{
    ctx.require(viewRight);
    ctx.require(editRight);
    ctx.storage.write([&](QSqlDatabase& db) {
        requireProjectEdit(db, ctx.user, activeVersionOf(db, project));
        const QString projectId
            = scalar(db, u"SELECT PROJECT_ID FROM PP_PROJ WHERE ID = ?"_s, { project }).toString();
        for (const QString& code : codes)
            queueJob(db, ctx.config, ctx.user, project, projectId, code);
    });
    startDueJobs(ctx);
    return noAnswer();
}

// The caller's running jobs, and each failed one once.
Answer userTasks(CallContext& ctx)
{
    startDueJobs(ctx);
    return writtenAnswer(ctx.storage.write([&](QSqlDatabase& db) {
        const QString where = u"ID_AUTH = ? AND (RESULT = 'RUN' OR (RESULT = 'FAIL' AND REPORTED = 'N'))"_s;
        QSqlQuery q = run(db,
            u"SELECT ID_PROJ, DOC_TYPE, PROJECT_ID, REQ_STATUS FROM EC_IMPORT_JOB WHERE %1 ORDER BY ID"_s.arg(
                where),
            { ctx.user.authId });
        TableAnswer table = tableAnswer(
            { { u"ID_PROJ"_s, ColumnType::Id }, { u"DOC_TYPE"_s, ColumnType::Text, 3 },
                { u"PROJECT_ID"_s, ColumnType::Text, 64 }, { u"REQ_STATUS"_s, ColumnType::Integer } },
            q);
        q.finish();
        run(db, u"UPDATE EC_IMPORT_JOB SET REPORTED = 'A' WHERE RESULT = 'FAIL' AND ID_AUTH = ?"_s,
            { ctx.user.authId });
        return table;
    }));
}

// A project's documents and their files are read by who may edit the project, as its card shows
// them; `projectSql` names the project, binding `binds` first. A project that does not exist has
// nothing to show, as before.
void requireDocumentsRead(QSqlDatabase& db, const UserIdentity& user, const QString& projectSql,
    QVariantList binds, const QString& what)
{
    const QString rule = projectRightOfProjectSql(u"px.ID"_s, user, binds);
    if (scalar(db, u"SELECT 1 FROM PP_PROJ px WHERE px.ID = (%1) AND NOT %2"_s.arg(projectSql, rule), binds)
            .isValid())
        throw notFound(what);
}

// The files of one imported contract, a row per revision, in the accounting system's columns.
Answer contractDocuments(CallContext& ctx, qint64 contract)
{
    ctx.require(viewRight);
    return writtenAnswer(ctx.storage.read([&](QSqlDatabase& db) {
        requireDocumentsRead(db, ctx.user, u"SELECT ID_PROJ FROM PP_PROJ_ECO_CON WHERE ID = ?"_s,
            { contract }, u"smlouva %1 neexistuje."_s.arg(contract));
        const QVariant key = scalar(db,
            u"SELECT ID_DOC FROM PP_PROJ_ECO_CON WHERE ID = ? AND COALESCE(ID_DOC, 0) <> 0"_s, { contract });
        return tableAnswer(db, documentListColumns(),
            u"SELECT d.ID, 1, ?, d.DISPLAY_NAME, d.FILE_NAME, '/smlouvy/' || d.SOURCE_KEY || '/', r.ID, "
            u"'CZE', "
            "d.EXTENSION, NULL, d.MIME_TYPE, d.MIME_TYPE, NULL, r.REVISION, NULL, d.CREATION_DATE, "
            "r.UPDATE_DATE, "
            "NULL, d.DELETED_FLAG, NULL, r.ID, 'UTF-8', r.FILE_SIZE, "
            "(SELECT p.ID FROM EC_CON_DOC_REV p WHERE p.ID_DOC = d.ID AND p.REVISION = r.REVISION - 1), "
            "(SELECT n.ID FROM EC_CON_DOC_REV n WHERE n.ID_DOC = d.ID AND n.REVISION = r.REVISION + 1), "
            "NULL, d.CREATED_BY_NAME, r.UPDATED_BY_NAME "
            "FROM EC_CON_DOC d JOIN EC_CON_DOC_REV r ON r.ID_DOC = d.ID WHERE d.SOURCE_KEY = ? "
            "ORDER BY d.ID, r.REVISION"_s,
            { contract, key.isValid() ? key.toString() : QString() });
    }));
}

Answer documentContent(CallContext& ctx, qint64 document, qint64 revision)
{
    ctx.require(viewRight);
    return ctx.storage.read([&](QSqlDatabase& db) {
        // The file of a contract of a project the user may edit.
        QVariantList binds { document };
        const QString rule = projectRightOfProjectSql(u"c.ID_PROJ"_s, ctx.user, binds);
        if (!scalar(db,
                u"SELECT 1 FROM EC_CON_DOC d JOIN PP_PROJ_ECO_CON c ON CAST(c.ID_DOC AS TEXT) = "
                "CAST(d.SOURCE_KEY AS TEXT) WHERE d.ID = ? AND %1"_s.arg(rule),
                binds)
                 .isValid())
            throw notFound(u"dokument %1 ve verzi %2 neexistuje."_s.arg(document).arg(revision));
        std::optional<Answer> a = revisionContent(db, u"EC_CON_DOC_REV"_s, document, revision);
        if (!a)
            throw notFound(u"dokument %1 ve verzi %2 neexistuje."_s.arg(document).arg(revision));
        return std::move(*a);
    });
}

void addAccountingMethods(MethodTable& table)
{
    const Signature byProject = { { "iIdProj", ParamType::Int64 } };
    QStringList all;
    for (const Kind& k : economyKinds())
        all << k.code;
    for (const Kind& k : economyKinds()) {
        const QString code = k.code;
        table.add(k.module->name, u"importEcoDocs"_s, byProject, [code](CallContext& ctx, const Params& p) {
            return startImport(ctx, p.int64("iIdProj"), { code });
        });
        table.add(k.module->name, u"getLastImport"_s, byProject, [code](CallContext& ctx, const Params& p) {
            ctx.require(viewRight);
            startDueJobs(ctx);
            const QVariant last = ctx.storage.read([&](QSqlDatabase& db) {
                requireDocumentsRead(db, ctx.user, u"?"_s, { p.int64("iIdProj") },
                    u"projekt %1 neexistuje."_s.arg(p.int64("iIdProj")));
                return scalar(db,
                    u"SELECT MAX(IMPORT_TIME) FROM %1 WHERE ID_PROJ = ? AND DOC_TYPE = ?"_s.arg(importTable),
                    { p.int64("iIdProj"), code });
            });
            const auto time = platform::DateTime::fromWireText(last.toString());
            return answer(time.value_or(platform::DateTime()).toWireText().toStdString());
        });
    }
    table.add(u"TdsnQueue"_s, u"importEcoDocs"_s, byProject,
        [all](CallContext& ctx, const Params& p) { return startImport(ctx, p.int64("iIdProj"), all); });
    table.add(u"TdsnQueue"_s, u"getUserEcoTasks"_s, {},
        [](CallContext& ctx, const Params&) { return userTasks(ctx); });
    table.add(u"TdsnProjectEcoCon"_s, u"getListDocs"_s,
        { { "iIdProjEcoCon", ParamType::Int64 }, { "Store", ParamType::Text } },
        [](CallContext& ctx, const Params& p) { return contractDocuments(ctx, p.int64("iIdProjEcoCon")); });
    table.add(u"TdsnProjectEcoCon"_s, u"getContent"_s,
        { { "iIdDoc", ParamType::Int64 }, { "iRevision", ParamType::Int64 } },
        [](CallContext& ctx, const Params& p) {
            return documentContent(ctx, p.int64("iIdDoc"), p.int64("iRevision"));
        });
}

const AreaRegistration registration({ declareAccounting, addAccountingMethods });

} // namespace

} // namespace appserver
