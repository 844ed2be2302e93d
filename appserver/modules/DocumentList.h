#pragma once

#include "appserver/store/Storage.h"
#include "appserver/store/TableJson.h"
#include "appserver/wire/Methods.h"

#include <QByteArray>
#include <QSqlQuery>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace appserver {

// The columns of a document store's list of documents, in the order its clients copy them.
inline std::vector<TableColumn> documentListColumns()
{
    const auto n = [](const char* name) { return TableColumn { QLatin1String(name), ColumnType::Integer }; };
    const auto s = [](const char* name, int size) {
        return TableColumn { QLatin1String(name), ColumnType::Text, size };
    };
    const auto d = [](const char* name) { return TableColumn { QLatin1String(name), ColumnType::Date }; };
    return { n("ID"), n("TYPE_ID"), { u"PARENT_OBJECT_ID"_s, ColumnType::Id }, s("DISPLAY_NAME", 101),
        s("FILE_NAME", 101), s("FILE_PATH", 201), n("CURR_CONTENT_ID"), s("LANGUAGE", 3), s("EXTENSION", 6),
        s("ICON", 101), s("MIME_TYPE", 101), s("CONTENT_TYPE", 101), s("LOCK_TYPE", 2), n("REVISION"),
        n("CREATED_BY_ID"), d("CREATION_DATE"), d("UPDATE_DATE"), n("UPDATED_BY_ID"), s("DELETED_FLAG", 2),
        n("ACL_TYPE_ID"), n("CONTENT_ID"), s("CHARSET", 101), n("FILE_SIZE"), n("PREV_REV_CONTENT_ID"),
        n("NEXT_REV_CONTENT_ID"), s("FILEDATA", 0), s("CREATED_BY_NAME", 120), s("UPDATED_BY_NAME", 120) };
}

// A revision's bytes from a store's table of revisions, as a download's answer; none when there is
// no such revision.
inline std::optional<Answer> revisionContent(
    QSqlDatabase& db, const QString& revisions, qint64 doc, qint64 revision)
{
    std::optional<TableAnswer> bytes
        = storedBytes(db, revisions, u"CONTENT"_s, u"ID_DOC = ? AND REVISION = ?"_s, { doc, revision });
    if (!bytes)
        return std::nullopt;
    Answer a;
    a.isStream = true;
    a.stream = std::move(bytes->whole);
    a.blocks = std::move(bytes->blocks);
    return a;
}

} // namespace appserver
