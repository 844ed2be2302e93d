#include "appserver/store/RecordWriter.h"

#include "appserver/store/Audit.h"
#include "appserver/store/Errors.h"
#include "appserver/store/Storage.h"
#include "appserver/store/Values.h"

#include <map>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

QString plain(const QString& name)
{
    QString s = name.toLower();
    s.remove(QLatin1Char('_'));
    return s;
}

std::map<QString, const nlohmann::json*> recordFields(const nlohmann::json& record)
{
    if (!record.is_object() || !record.contains("fields") || !record["fields"].is_object())
        throw badRequest(u"záznam nemá tvar objektu se členem fields."_s);
    std::map<QString, const nlohmann::json*> out;
    for (auto it = record["fields"].begin(); it != record["fields"].end(); ++it)
        out[plain(QString::fromStdString(it.key()))] = &it.value();
    return out;
}

const nlohmann::json* fieldFor(const std::map<QString, const nlohmann::json*>& fields, const Column& c)
{
    const auto it = fields.find(plain(c.field.isEmpty() ? c.name : c.field));
    return it == fields.end() ? nullptr : it->second;
}

qint64 recordId(const std::map<QString, const nlohmann::json*>& fields)
{
    const auto it = fields.find(u"id"_s);
    if (it == fields.end() || !it->second->is_number_integer())
        throw badRequest(u"záznam nemá ID."_s);
    return it->second->get<std::int64_t>();
}

void requireRow(QSqlDatabase& db, const Module& m, qint64 id)
{
    if (!scalar(db, u"SELECT 1 FROM %1 WHERE ID = ?"_s.arg(m.table), { id }).isValid())
        throw notFound(u"záznam %1 neexistuje."_s.arg(id));
}

} // namespace

qint64 writeRecord(
    QSqlDatabase& db, const Module& m, WriteKind kind, const nlohmann::json& record, const UserIdentity& user)
{
    const auto fields = recordFields(record);
    const QString now = platform::DateTime::currentDateTime().toWireText();
    qint64 id = 0;
    if (kind != WriteKind::Add)
        requireRow(db, m, recordId(fields));
    if (m.beforeWrite)
        m.beforeWrite(db, { kind, kind == WriteKind::Add ? 0 : recordId(fields), record, user });

    // The version a row belongs to, read before an archive may delete the row.
    auto auditedVersion = [&](qint64 rowId) {
        return scalar(db, u"SELECT %1 FROM %2 t WHERE t.ID = ?"_s.arg(m.auditVersion, m.table), { rowId })
            .toLongLong();
    };
    qint64 versionBefore = 0;
    if (!m.auditVersion.isEmpty() && kind != WriteKind::Add)
        versionBefore = auditedVersion(recordId(fields));

    if (kind == WriteKind::Archive || kind == WriteKind::Renew) {
        id = recordId(fields);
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
            const nlohmann::json* f = fieldFor(fields, c);
            switch (c.source) {
            case ColumnSource::Record:
                if (f) {
                    names << c.name;
                    values << recordValue(c.type, *f, c.name, c.size);
                }
                break;
            case ColumnSource::State:
                if (kind == WriteKind::Add) {
                    names << c.name;
                    values << u"A"_s;
                }
                break;
            case ColumnSource::Order: {
                const QVariant v = f ? recordValue(c.type, *f, c.name) : QVariant();
                if (v.isValid() && v.toDouble() != 0) {
                    names << c.name;
                    values << v;
                } else if (kind == WriteKind::Add) {
                    names << c.name;
                    values << scalar(db, u"SELECT COALESCE(MAX(%1), 0) + 1 FROM %2"_s.arg(c.name, m.table));
                }
                break;
            }
            case ColumnSource::Server:
                break;
            case ColumnSource::Audit: {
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
            const QString sql = names.isEmpty()
                ? u"INSERT INTO %1 DEFAULT VALUES"_s.arg(m.table)
                : u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(
                    m.table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
            id = run(db, sql, values).lastInsertId().toLongLong();
        } else {
            id = recordId(fields);
            if (m.editsActiveOnly
                && scalar(db, u"SELECT 1 FROM %1 WHERE ID = ? AND STATE = 'N'"_s.arg(m.table), { id })
                       .isValid())
                throw badRequest(u"archivovaný záznam %1 nelze měnit."_s.arg(id));
            if (!names.isEmpty()) {
                QStringList sets;
                for (const QString& n : names)
                    sets << n + u" = ?"_s;
                values << id;
                run(db, u"UPDATE %1 SET %2 WHERE ID = ?"_s.arg(m.table, sets.join(QLatin1Char(','))), values);
            }
        }
    }
    if (m.afterWrite)
        m.afterWrite(db, { kind, id, record, user });
    for (const QString& column : m.required) {
        if (kind != WriteKind::Archive && kind != WriteKind::Renew
            && scalar(db,
                u"SELECT 1 FROM %1 WHERE ID = ? AND TRIM(COALESCE(%2, '')) = ''"_s.arg(m.table, column),
                { id })
                   .isValid())
            throw badRequest(u"%1 nesmí být prázdné."_s.arg(column));
    }
    if (m.singleDefault && m.hasColumn(u"DEFAULT_VALUE"_s)
        && scalar(db, u"SELECT DEFAULT_VALUE FROM %1 WHERE ID = ?"_s.arg(m.table), { id }).toString()
            == QLatin1String("A"))
        run(db, u"UPDATE %1 SET DEFAULT_VALUE = 'N' WHERE ID <> ? AND DEFAULT_VALUE = 'A'"_s.arg(m.table),
            { id });
    if (!m.auditVersion.isEmpty()) {
        const qint64 version = kind == WriteKind::Add ? auditedVersion(id) : versionBefore;
        if (version > 0)
            writeAudit(db, 0, version, kind, m.auditName, user);
    }
    Storage::touch(db, m.table);
    return id;
}

} // namespace appserver
