#pragma once

#include "platform/DateTime.h"
#include "server/JsonCodec.h"

#include <QString>

// One document of a version's folder as an upload carries it; an upload fills the version, the
// document's id, the folder, the names and the extension, the rest travels empty.
class TProjectDocsRecord : public wire::RecordOf<TProjectDocsRecord> {
public:
    qint64 VerId = 0;
    qint64 DocId = 0;
    qint64 TypeId = 0;
    qint64 ParentObjectId = 0;
    QString DisplayName;
    QString FileName;
    QString FilePath;
    qint64 CurrContentId = 0;
    QString Language;
    QString Extension;
    QString Icon;
    QString MimeType;
    QString ContentType;
    QString LockType;
    qint64 Revision = 0;
    qint64 CreatedById = 0;
    platform::DateTime CreationDate;
    platform::DateTime UpdateDate;
    qint64 UpdatedById = 0;
    QString DeletedFlag;
    qint64 AclTypeId = 0;
    qint64 ContentId = 0;
    QString Charset;
    qint64 FileSize = 0;
    qint64 PrevRevContent_id = 0;
    qint64 NextRevContent_id = 0;

    static const wire::ClassInfo& describe();
};
