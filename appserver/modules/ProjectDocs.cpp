#include "appserver/access/ProjectRights.h"
#include "appserver/modules/DocumentList.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/Errors.h"
#include "appserver/store/PersonName.h"
#include "appserver/store/RecordFields.h"
#include "appserver/store/Records.h"
#include "appserver/store/Storage.h"
#include "appserver/store/TableJson.h"
#include "appserver/wire/Methods.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

// The document store: one folder per project version (its ID_DMS, the version's own id), the
// documents of a folder and their revisions, the bytes of each revision in the database. A
// client's names are kept as data only; nothing builds a path from them.

namespace appserver {

namespace {

const QString docsModule = u"TdsnProjectDocs"_s;
constexpr int maxExtension = 6;

void declareDocumentStore(Catalogue& c)
{
    Module docs = keptTable(u"DMS_DOC"_s,
        { id(u"PARENT_OBJECT_ID"_s), id(u"ID_VER"_s), text(u"DISPLAY_NAME"_s, 100), text(u"FILE_NAME"_s, 100),
            text(u"EXTENSION"_s, maxExtension), text(u"MIME_TYPE"_s, 100), integer(u"REVISION"_s),
            flag(u"DELETED_FLAG"_s), id(u"CREATED_BY_ID"_s), date(u"CREATION_DATE"_s), id(u"UPDATED_BY_ID"_s),
            date(u"UPDATE_DATE"_s) });
    docs.lookupColumns = { u"PARENT_OBJECT_ID"_s };
    // Every version gets its folder when it is made; versions of an older database get theirs now.
    docs.schemaSql = {
        u"CREATE TRIGGER IF NOT EXISTS PP_PROJ_VER_FOLDER AFTER INSERT ON PP_PROJ_VER WHEN "
        "COALESCE(NEW.ID_DMS, 0) <= 0 BEGIN UPDATE PP_PROJ_VER SET ID_DMS = NEW.ID WHERE ID = NEW.ID; END"_s,
        u"UPDATE PP_PROJ_VER SET ID_DMS = ID WHERE COALESCE(ID_DMS, 0) <= 0"_s
    };
    c.add(std::move(docs));
    Module revisions = keptTable(u"DMS_REV"_s,
        { id(u"ID_DOC"_s), integer(u"REVISION"_s), text(u"FILE_NAME"_s, 100), integer(u"FILE_SIZE"_s),
            text(u"CONTENT"_s, 0), id(u"CREATED_BY_ID"_s), date(u"CREATION_DATE"_s) });
    revisions.lookupColumns = { u"ID_DOC"_s };
    c.add(std::move(revisions));

    // The record an upload carries, read once by these fields; the rest of it is dropped.
    Module record;
    record.name = docsModule;
    record.table = u"DMS_DOC"_s;
    record.ownsTable = false;
    record.methods = false;
    Column docId = idColumn();
    docId.field = u"DocId"_s;
    // The file's raw name and extension may be longer and hold anything a file system allows: they
    // are cleaned before their length counts.
    record.columns = { docId, fromField(id(u"ID_VER"_s), u"VerId"_s), id(u"PARENT_OBJECT_ID"_s),
        text(u"DISPLAY_NAME"_s, 100), cleanedText(u"FILE_NAME"_s, 255), cleanedText(u"EXTENSION"_s, 255) };
    record.otherFields = { u"TypeId"_s, u"FilePath"_s, u"CurrContentId"_s, u"Language"_s, u"Icon"_s,
        u"MimeType"_s, u"ContentType"_s, u"LockType"_s, u"Revision"_s, u"CreatedById"_s, u"CreationDate"_s,
        u"UpdateDate"_s, u"UpdatedById"_s, u"DeletedFlag"_s, u"AclTypeId"_s, u"ContentId"_s, u"Charset"_s,
        u"FileSize"_s, u"PrevRevContent_id"_s, u"NextRevContent_id"_s };
    c.add(std::move(record));
}

QString wireNow()
{
    return platform::DateTime::currentDateTime().toWireText();
}

// The letters and digits of an extension, upper-cased: never a point, a separator or a blank.
QString cleanExtension(const QString& raw)
{
    QString out;
    for (const QChar ch : raw) {
        if (ch.isLetterOrNumber())
            out += ch.toUpper();
    }
    if (out.size() > maxExtension)
        throw badRequest(u"přípona souboru smí mít nejvýše %1 písmen a číslic."_s.arg(maxExtension));
    return out;
}

// The file's own name without any folder a client put before it, without control characters.
QString cleanFileName(const QString& raw)
{
    QString name = raw.mid(std::max(raw.lastIndexOf(u'/'), raw.lastIndexOf(u'\\')) + 1);
    name.removeIf([](QChar ch) { return ch.category() == QChar::Other_Control; });
    name = name.trimmed();
    if (name.isEmpty() || name == u"."_s || name == u".."_s)
        throw badRequest(u"soubor dokumentu musí mít jméno."_s);
    return name.left(100);
}

QString mimeType(const QString& extension)
{
    static const std::pair<const char*, const char*> known[]
        = { { "PDF", "application/pdf" }, { "DOC", "application/msword" },
              { "DOCX", "application/vnd.openxmlformats-officedocument.wordprocessingml.document" },
              { "XLS", "application/vnd.ms-excel" },
              { "XLSX", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" },
              { "TXT", "text/plain" }, { "CSV", "text/csv" }, { "JPG", "image/jpeg" },
              { "JPEG", "image/jpeg" }, { "PNG", "image/png" }, { "ZIP", "application/zip" } };
    for (const auto& [ext, type] : known) {
        if (extension == QLatin1String(ext))
            return QLatin1String(type);
    }
    return u"application/octet-stream"_s;
}

// The version whose folder it is; throws for a folder the store does not have.
qint64 versionOfFolder(QSqlDatabase& db, qint64 folder)
{
    const QVariant v
        = scalar(db, u"SELECT ID FROM PP_PROJ_VER WHERE ID_DMS = ? AND ? > 0"_s, { folder, folder });
    if (!v.isValid())
        throw notFound(u"složka dokumentů %1 neexistuje."_s.arg(folder));
    return v.toLongLong();
}

struct Document {
    qint64 id = 0;
    qint64 folder = 0;
    qint64 creator = 0;
    int revision = 0;
    QString extension;
    bool deleted = false;
};

Document document(QSqlDatabase& db, qint64 id)
{
    QSqlQuery q = run(db,
        u"SELECT ID, PARENT_OBJECT_ID, COALESCE(CREATED_BY_ID, 0), REVISION, COALESCE(EXTENSION, ''), "
        "DELETED_FLAG FROM DMS_DOC WHERE ID = ?"_s,
        { id });
    if (!q.next())
        throw notFound(u"dokument %1 neexistuje."_s.arg(id));
    return { q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toInt(),
        q.value(4).toString(), q.value(5).toString() != QLatin1String("N") };
}

// Uploads need the version open to changes and the project's edit right or a place in its team;
// a document's revisions and its deletion are, for a member, only his own document's.
void requireDocumentWrite(QSqlDatabase& db, const UserIdentity& user, qint64 version, const Document* own)
{
    const VersionRights r = versionRights(db, user, version);
    const bool mine = own && own->creator > 0 && own->creator == user.authId;
    if (!r.canEdit && !(r.inTeam && (!own || mine)))
        throw noRight(own ? u"změna cizího dokumentu projektu"_s : u"vložení dokumentu projektu"_s);
    if (!r.editable)
        throw badRequest(u"verze projektu není aktivní verzí platného projektu, dokumenty nelze měnit."_s);
}

qint64 addRevision(QSqlDatabase& db, const UserIdentity& user, qint64 document, int revision,
    const QString& fileName, const QByteArray& bytes)
{
    return run(db,
        u"INSERT INTO DMS_REV (ID_DOC, REVISION, FILE_NAME, FILE_SIZE, CONTENT, CREATED_BY_ID, "
        u"CREATION_DATE) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
        { document, revision, fileName, bytes.size(), bytes, user.authId, wireNow() })
        .lastInsertId()
        .toLongLong();
}

struct Upload {
    qint64 docId = 0;
    qint64 folder = 0;
    qint64 version = 0; // 0: not sent
    QString name;
    QString fileName;
    QString extension;
};

Upload uploadOf(const nlohmann::json& record)
{
    const RecordFields f(*Catalogue::instance().find(docsModule), record);
    Upload u;
    u.docId = f.number(u"ID"_s, 0);
    u.folder = f.number(u"PARENT_OBJECT_ID"_s, 0);
    u.version = f.number(u"ID_VER"_s, 0);
    u.name = f.text(u"DISPLAY_NAME"_s, {}).trimmed();
    u.fileName = cleanFileName(f.text(u"FILE_NAME"_s, {}));
    u.extension = cleanExtension(f.text(u"EXTENSION"_s, {}));
    return u;
}

Upload readUpload(const Params& p)
{
    return uploadOf(p.value("oDocVal"));
}

// The folder's version, which must be the one the record names when it names one.
qint64 uploadVersion(QSqlDatabase& db, const Upload& u)
{
    const qint64 version = versionOfFolder(db, u.folder);
    if (u.version > 0 && u.version != version)
        throw badRequest(u"složka dokumentů nepatří verzi projektu %1."_s.arg(u.version));
    return version;
}

Answer addDoc(CallContext& ctx, const Params& p)
{
    const Upload u = readUpload(p);
    const QByteArray& bytes = p.bytes("oFileData");
    if (u.name.isEmpty())
        throw badRequest(u"dokument musí mít název."_s);
    return answer(ctx.storage.write([&](QSqlDatabase& db) {
        requireDocumentWrite(db, ctx.user, uploadVersion(db, u), nullptr);
        const QString stamp = wireNow();
        const qint64 id = run(db,
            u"INSERT INTO DMS_DOC (PARENT_OBJECT_ID, ID_VER, DISPLAY_NAME, FILE_NAME, EXTENSION, MIME_TYPE, "
            "REVISION, DELETED_FLAG, CREATED_BY_ID, CREATION_DATE, UPDATED_BY_ID, UPDATE_DATE) VALUES (?, ?, "
            "?, "
            "?, ?, ?, 1, 'N', ?, ?, ?, ?)"_s,
            { u.folder, versionOfFolder(db, u.folder), u.name, u.fileName, u.extension, mimeType(u.extension),
                ctx.user.authId, stamp, ctx.user.authId, stamp })
                              .lastInsertId()
                              .toLongLong();
        addRevision(db, ctx.user, id, 1, u.fileName, bytes);
        Storage::touch(db, u"DMS_DOC"_s);
        return resultRecord(id, 0);
    }));
}

// The document a revision is for: the one its id names, or the one live document of the folder
// with its name; two of one name are told apart only by id.
Document revisedDocument(QSqlDatabase& db, const Upload& u)
{
    if (u.docId > 0) {
        const Document d = document(db, u.docId);
        if (d.folder != u.folder)
            throw badRequest(u"dokument %1 není ve složce %2."_s.arg(u.docId).arg(u.folder));
        return d;
    }
    QSqlQuery q = run(db,
        u"SELECT ID FROM DMS_DOC WHERE PARENT_OBJECT_ID = ? AND DISPLAY_NAME = ? AND DELETED_FLAG = 'N' "
        "ORDER BY ID LIMIT 2"_s,
        { u.folder, u.name });
    if (!q.next())
        throw notFound(u"dokument „%1“ ve složce neexistuje."_s.arg(u.name));
    const qint64 id = q.value(0).toLongLong();
    if (q.next())
        throw badRequest(
            u"ve složce je více dokumentů s názvem „%1“, revizi nelze přiřadit bez id dokumentu."_s.arg(
                u.name));
    return document(db, id);
}

Answer updDoc(CallContext& ctx, const Params& p)
{
    const Upload u = readUpload(p);
    const QByteArray& bytes = p.bytes("oFileData");
    return answer(ctx.storage.write([&](QSqlDatabase& db) {
        const qint64 version = uploadVersion(db, u);
        const Document d = revisedDocument(db, u);
        requireDocumentWrite(db, ctx.user, version, &d);
        if (d.deleted)
            throw badRequest(u"dokument je odstraněn, novou revizi nelze vložit."_s);
        if (u.extension != d.extension)
            throw badRequest(u"nová revize musí být souborem typu %1."_s.arg(
                d.extension.isEmpty() ? u"bez přípony"_s : d.extension));
        addRevision(db, ctx.user, d.id, d.revision + 1, u.fileName, bytes);
        run(db,
            u"UPDATE DMS_DOC SET REVISION = ?, FILE_NAME = ?, UPDATED_BY_ID = ?, UPDATE_DATE = ? WHERE ID = ?"_s,
            { d.revision + 1, u.fileName, ctx.user.authId, wireNow(), d.id });
        Storage::touch(db, u"DMS_DOC"_s);
        return resultRecord(d.id, 0);
    }));
}

Answer delDoc(CallContext& ctx, const Params& p)
{
    const qint64 id = p.int64("iIdDoc");
    return answer(ctx.storage.write([&](QSqlDatabase& db) {
        const Document d = document(db, id);
        requireDocumentWrite(db, ctx.user, versionOfFolder(db, d.folder), &d);
        if (d.deleted)
            throw badRequest(u"dokument je už odstraněn."_s);
        run(db, u"UPDATE DMS_DOC SET DELETED_FLAG = 'A', UPDATED_BY_ID = ?, UPDATE_DATE = ? WHERE ID = ?"_s,
            { ctx.user.authId, wireNow(), id });
        Storage::touch(db, u"DMS_DOC"_s);
        return resultRecord(id, 0);
    }));
}

// The documents of a folder, deleted ones included, each with its current revision.
Answer listDocs(CallContext& ctx, const Params& p)
{
    const qint64 folder = p.int64("iIdFolder");
    return writtenAnswer(ctx.storage.read([&](QSqlDatabase& db) {
        return tableAnswer(db, documentListColumns(),
            u"SELECT d.ID, 1, d.PARENT_OBJECT_ID, d.DISPLAY_NAME, d.FILE_NAME, NULL, r.ID, 'CZE', "
            u"d.EXTENSION, "
            "NULL, d.MIME_TYPE, d.MIME_TYPE, NULL, d.REVISION, d.CREATED_BY_ID, d.CREATION_DATE, "
            "d.UPDATE_DATE, "
            "d.UPDATED_BY_ID, d.DELETED_FLAG, NULL, r.ID, NULL, r.FILE_SIZE, "
            "(SELECT o.ID FROM DMS_REV o WHERE o.ID_DOC = d.ID AND o.REVISION = r.REVISION - 1), NULL, NULL, "
            "%1, %2 FROM DMS_DOC d JOIN DMS_REV r ON r.ID_DOC = d.ID AND r.REVISION = d.REVISION "
            "WHERE d.PARENT_OBJECT_ID = ? ORDER BY d.DISPLAY_NAME, d.ID"_s.arg(
                personNameOfAuth(u"d.CREATED_BY_ID"_s), personNameOfAuth(u"d.UPDATED_BY_ID"_s)),
            { folder });
    }));
}

// A document's revisions, the newest first.
Answer allRevisions(CallContext& ctx, const Params& p)
{
    const qint64 doc = p.int64("iIdDoc");
    return writtenAnswer(ctx.storage.read([&](QSqlDatabase& db) {
        const QString sql = QString(
            u"SELECT r.ID_DOC, r.FILE_NAME, r.REVISION, r.CREATED_BY_ID, r.CREATION_DATE, %1, r.ID, NULL, "
            "r.FILE_SIZE, (SELECT o.ID FROM DMS_REV o WHERE o.ID_DOC = r.ID_DOC AND o.REVISION = r.REVISION "
            "- 1), "
            "(SELECT n.ID FROM DMS_REV n WHERE n.ID_DOC = r.ID_DOC AND n.REVISION = r.REVISION + 1) "
            "FROM DMS_REV r WHERE r.ID_DOC = ? ORDER BY r.REVISION DESC"_s.arg(
                personNameOfAuth(u"r.CREATED_BY_ID"_s)));
        const auto n = [](const char* name) {
            return TableColumn { QLatin1String(name), ColumnType::Integer };
        };
        return tableAnswer(db,
            { n("DOC_ID"), { u"FILE_NAME"_s, ColumnType::Text, 101 }, n("REVISION"), n("CREATED_BY_ID"),
                { u"CREATION_DATE"_s, ColumnType::Date }, { u"CREATED_BY_NAME"_s, ColumnType::Text, 120 },
                n("CONTENT_ID"), { u"CHARSET"_s, ColumnType::Text, 101 }, n("FILE_SIZE"),
                n("PREV_REV_CONTENT_ID"), n("NEXT_REV_CONTENT_ID") },
            sql, { doc });
    }));
}

// One revision's bytes, answered as they are.
Answer content(CallContext& ctx, const Params& p)
{
    const qint64 doc = p.int64("iIdDoc");
    const qint64 revision = p.int64("iRevision");
    return ctx.storage.read([&](QSqlDatabase& db) {
        std::optional<Answer> a = revisionContent(db, u"DMS_REV"_s, doc, revision);
        if (!a)
            throw notFound(u"dokument %1 v revizi %2 neexistuje."_s.arg(doc).arg(revision));
        return std::move(*a);
    });
}

void addDocsMethods(MethodTable& t)
{
    const Signature upload
        = { { "oDocVal", ParamType::Json }, { "oFileData", ParamType::Bytes }, { "Store", ParamType::Text } };
    // Before a document's bytes are read: may the user put a document in the folder the record
    // names (for a new revision: into the document it names)? An upload he may not make then
    // costs the server its record, not its bytes.
    t.add(docsModule, u"addDoc"_s, upload, addDoc, [](CallContext& ctx, const nlohmann::json& record) {
        const Upload u = uploadOf(record);
        ctx.storage.read(
            [&](QSqlDatabase& db) { requireDocumentWrite(db, ctx.user, uploadVersion(db, u), nullptr); });
    });
    t.add(docsModule, u"updDoc"_s, upload, updDoc, [](CallContext& ctx, const nlohmann::json& record) {
        const Upload u = uploadOf(record);
        ctx.storage.read([&](QSqlDatabase& db) {
            const qint64 version = uploadVersion(db, u);
            const Document d = revisedDocument(db, u);
            requireDocumentWrite(db, ctx.user, version, &d);
        });
    });
    t.add(docsModule, u"delDoc"_s, { { "iIdDoc", ParamType::Int64 }, { "Store", ParamType::Text } }, delDoc);
    t.add(docsModule, u"getListDocs"_s, { { "iIdFolder", ParamType::Int64 }, { "Store", ParamType::Text } },
        listDocs);
    t.add(docsModule, u"getAllRevisions"_s, { { "iIdDoc", ParamType::Int64 }, { "Store", ParamType::Text } },
        allRevisions);
    t.add(docsModule, u"getContent"_s, { { "iIdDoc", ParamType::Int64 }, { "iRevision", ParamType::Int64 } },
        content);
}

const AreaRegistration projectDocsRegistration({ declareDocumentStore, addDocsMethods });

} // namespace

} // namespace appserver
