/*
 * Writes one record of any module, driven by the module's declaration. The record is decoded and
 * checked first, then come the module's beforeWrite, the row itself, afterWrite, and last the
 * checks and follow-ups that need the finished row. No transaction is begun here, and several
 * refusals are thrown after statements have run, so undoing a partial write rests on the caller's
 * transaction.
 */
#include "appserver/store/RecordWriter.h"

#include "appserver/store/Audit.h"
#include "appserver/store/Errors.h"
#include "appserver/store/RecordFields.h"
#include "appserver/store/Storage.h"
#include "appserver/store/Values.h"

#include <map>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

void requireRow(QSqlDatabase& db, const Module& m, qint64 id)
{
    if (!scalar(db, u"SELECT 1 FROM %1 WHERE ID = ?"_s.arg(m.table), { id }).isValid())
        throw notFound(u"záznam %1 neexistuje."_s.arg(id));
}

// A column fixed once set that an update leaves unset (an id of 0, an empty text): the record
// classes carry every field, and a client that does not fill one sends its zero value.
bool fixedLeftUnset(const Column& c, const RecordFields& fields)
{
    if (!c.fixed || !fields.has(c.name))
        return false;
    const QVariant v = fields.value(c.name);
    // A null counts as unset too, so an update cannot clear a fixed column.
    if (!v.isValid() || v.isNull())
        return true;
    if (c.type == ColumnType::Id || c.type == ColumnType::Integer)
        return v.toLongLong() == 0;
    return v.toString().trimmed().isEmpty();
}

// A column fixed once set keeps the value it holds.
void requireFixedKept(QSqlDatabase& db, const Module& m, const RecordFields& fields)
{
    for (const Column& c : m.columns) {
        if (!c.fixed || !fields.has(c.name) || fixedLeftUnset(c, fields))
            continue;
        const QVariant stored
            = scalar(db, u"SELECT %1 FROM %2 WHERE ID = ?"_s.arg(c.name, m.table), { fields.recordId() });
        // A column still NULL may be given its value by an update; from then on it is fixed. Both
        // sides are compared as text, so a number matches whichever numeric type it was read as.
        if (!stored.isNull() && stored.toString() != fields.value(c.name).toString())
            throw badRequest(u"pole %1 nelze po založení změnit."_s.arg(c.name));
    }
}

} // namespace

qint64 writeRecord(
    QSqlDatabase& db, const Module& m, WriteKind kind, const nlohmann::json& record, const UserIdentity& user)
{
    const RecordFields fields(m, record);
    // Taken once, so all time columns of this write hold the same moment.
    const QString now = platform::DateTime::currentDateTime().toWireText();
    qint64 id = 0;
    if (kind != WriteKind::Add)
        requireRow(db, m, fields.recordId());
    // RecordFields has already refused a parent sent as null; this refuses one left out. An update
    // may leave it out, as the row already has it.
    if (kind == WriteKind::Add) {
        for (const Column& c : m.columns) {
            if (c.parent && c.source == ColumnSource::Record && !fields.has(c.name))
                throw badRequest(u"pole %1 nesmí být prázdné."_s.arg(c.name));
        }
    }
    if (kind == WriteKind::Update)
        requireFixedKept(db, m, fields);
    // Runs while the row still holds its old values; an Add passes 0 because no id exists yet.
    if (m.beforeWrite)
        m.beforeWrite(db, { kind, kind == WriteKind::Add ? 0 : fields.recordId(), fields, user });

    // The version a row belongs to, read before an archive may delete the row.
    auto auditedVersion = [&](qint64 rowId) {
        // The declared auditVersion is an SQL expression over the alias t. A NULL or a missing row
        // reads as 0, which writes no audit below.
        return scalar(db, u"SELECT %1 FROM %2 t WHERE t.ID = ?"_s.arg(m.auditVersion, m.table), { rowId })
            .toLongLong();
    };
    qint64 versionBefore = 0;
    if (!m.auditVersion.isEmpty() && kind != WriteKind::Add)
        versionBefore = auditedVersion(fields.recordId());

    // Only the row's state changes here; other fields sent with the record are not written. With a
    // STATE column, archiving sets N and renewing sets A. Without one, archiving deletes the row
    // and renewing leaves it as it is.
    if (kind == WriteKind::Archive || kind == WriteKind::Renew) {
        id = fields.recordId();
        if (m.hasColumn(u"STATE"_s))
            run(db, u"UPDATE %1 SET STATE = ? WHERE ID = ?"_s.arg(m.table),
                { kind == WriteKind::Archive ? u"N"_s : u"A"_s, id });
        else if (kind == WriteKind::Archive)
            run(db, u"DELETE FROM %1 WHERE ID = ?"_s.arg(m.table), { id });
    } else {
        QStringList names;
        QVariantList values;
        for (const Column& c : m.columns) {
            if (c.name == QLatin1String("ID"))
                continue;
            switch (c.source) {
            case ColumnSource::Record:
                // On an update these blanks mean "not filled in" and the stored value stays. On an
                // Add the blank is written like any other value.
                if (kind == WriteKind::Update
                    && ((c.keptWhenBlank && fields.value(c.name).toString().trimmed().isEmpty())
                        || fixedLeftUnset(c, fields)))
                    break;
                if (fields.has(c.name)) {
                    names << c.name;
                    values << fields.value(c.name);
                }
                break;
            // A new row starts active, and an update never touches the state, whatever the client
            // sent.
            case ColumnSource::State:
                if (kind == WriteKind::Add) {
                    names << c.name;
                    values << u"A"_s;
                }
                break;
            // A nonzero order from the client is taken as sent. Otherwise a new row goes last:
            // with a highest order of 7 it gets 8, and in an empty table MAX is NULL, so it gets
            // 1. An update sending 0 or nothing keeps the stored order.
            case ColumnSource::Order: {
                const QVariant v = fields.value(c.name);
                if (v.isValid() && v.toDouble() != 0) {
                    names << c.name;
                    values << v;
                } else if (kind == WriteKind::Add) {
                    names << c.name;
                    values << scalar(db, u"SELECT COALESCE(MAX(%1), 0) + 1 FROM %2"_s.arg(c.name, m.table));
                }
                break;
            }
            // A value sent for such a column is not written here, though both hooks can read it
            // from the fields.
            case ColumnSource::Server:
                break;
            case ColumnSource::Audit: {
                // CREATE_ columns are set only when adding, the other audit columns on updates as
                // well. The type decides the content: an Id column gets the user's identity, any
                // other the time.
                const bool create = c.name.startsWith(QLatin1String("CREATE_"));
                if (create && kind != WriteKind::Add)
                    break;
                names << c.name;
                values << (c.type == ColumnType::Id ? QVariant(user.authId) : QVariant(now));
                break;
            }
            }
        }
        if (kind == WriteKind::Add) {
            QStringList marks;
            for (qsizetype i = 0; i < names.size(); ++i)
                marks << u"?"_s;
            // SQLite has no INSERT with an empty column list, so a row without any value needs
            // DEFAULT VALUES.
            const QString sql = names.isEmpty()
                ? u"INSERT INTO %1 DEFAULT VALUES"_s.arg(m.table)
                : u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(
                    m.table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
            id = run(db, sql, values).lastInsertId().toLongLong();
        } else {
            id = fields.recordId();
            if (m.editsActiveOnly
                && scalar(db, u"SELECT 1 FROM %1 WHERE ID = ? AND STATE = 'N'"_s.arg(m.table), { id })
                       .isValid())
                throw badRequest(u"archivovaný záznam %1 nelze měnit."_s.arg(id));
            // With nothing to set, the UPDATE would be a syntax error; it is skipped, and the
            // steps after it still run.
            if (!names.isEmpty()) {
                QStringList sets;
                for (const QString& n : names)
                    sets << n + u" = ?"_s;
                // The id goes last because its mark stands in the WHERE, after those of the SET.
                values << id;
                run(db, u"UPDATE %1 SET %2 WHERE ID = ?"_s.arg(m.table, sets.join(QLatin1Char(','))), values);
            }
        }
    }
    // The row exists by now and an Add has its real id. Running before the required check lets the
    // hook still fill a required column.
    if (m.afterWrite)
        m.afterWrite(db, { kind, id, fields, user });
    // Reads the stored row and not the sent fields, so an update that omits a required column
    // passes if the row already has it.
    for (const QString& column : m.required) {
        if (kind != WriteKind::Archive && kind != WriteKind::Renew
            && scalar(db,
                // Blank as the client's trimming sees it: spaces, tabs and line ends.
                u"SELECT 1 FROM %1 WHERE ID = ? AND TRIM(COALESCE(%2, ''), ' ' || char(9, 10, 13)) = ''"_s
                    .arg(m.table, column),
                { id })
                   .isValid())
            throw badRequest(u"%1 nesmí být prázdné."_s.arg(column));
    }
    // When the written row is the default, the others lose the mark, leaving at most one. A row
    // just deleted reads as no value and changes nothing.
    if (m.singleDefault && m.hasColumn(u"DEFAULT_VALUE"_s)
        && scalar(db, u"SELECT DEFAULT_VALUE FROM %1 WHERE ID = ?"_s.arg(m.table), { id }).toString()
            == QLatin1String("A"))
        run(db, u"UPDATE %1 SET DEFAULT_VALUE = 'N' WHERE ID <> ? AND DEFAULT_VALUE = 'A'"_s.arg(m.table),
            { id });
    // A new row has a version only after its insert; for the other kinds the one read before the
    // write is used, since the row may be gone.
    if (!m.auditVersion.isEmpty()) {
        const qint64 version = kind == WriteKind::Add ? auditedVersion(id) : versionBefore;
        if (version > 0)
            writeAudit(db, 0, version, kind, m.auditName, user);
    }
    Storage::touch(db, m.table);
    return id;
}

} // namespace appserver
