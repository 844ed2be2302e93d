#pragma once

#include "appserver/store/Storage.h"

#include <QByteArray>
#include <QSqlDatabase>

using namespace Qt::StringLiterals;

// A document's bytes that no compression shrinks: a xorshift sequence, the same every run.
inline QByteArray noiseBytes(qint64 size)
{
    QByteArray bytes(size, '\0');
    quint32 x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x & 0xff);
    }
    return bytes;
}

// The document folder of the first active project's active version.
inline qint64 firstProjectFolder(appserver::Storage& storage)
{
    return storage.read([](QSqlDatabase& db) {
        return appserver::scalar(db,
            u"SELECT v.ID_DMS FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = "
            "p.ACTIVE_VERSION WHERE p.STATE = 'A' AND v.STATE = 'A' ORDER BY p.ID LIMIT 1"_s)
            .toLongLong();
    });
}

// A document in `folder` whose first revision holds `bytes`, written straight to the database: its id.
inline qint64 storeDocument(
    appserver::Storage& storage, qint64 folder, const QString& name, const QByteArray& bytes)
{
    return storage.write([&](QSqlDatabase& db) {
        const qint64 id = appserver::run(db,
            u"INSERT INTO DMS_DOC (PARENT_OBJECT_ID, DISPLAY_NAME, FILE_NAME, EXTENSION, REVISION, "
            "DELETED_FLAG) VALUES (?, ?, 's.bin', 'BIN', 1, 'N')"_s,
            { folder, name })
                              .lastInsertId()
                              .toLongLong();
        appserver::run(db,
            u"INSERT INTO DMS_REV (ID_DOC, REVISION, FILE_SIZE, CONTENT) VALUES (?, 1, ?, ?)"_s,
            { id, bytes.size(), bytes });
        return id;
    });
}
