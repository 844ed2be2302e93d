/*
 * Binds the members of a document record to their wire names and builds the description at
 * start-up. The list covers the whole record, including the members an upload leaves empty, so
 * those have a wire name as well.
 */
#include "server/u_RecProjectDocs.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TProjectDocsRecord::describe()
{
    using T = TProjectDocsRecord;
    // The names must stay exactly as spelled: "PrevRevContent_id" and "NextRevContent_id" carry an
    // underscore that the other ids, such as "CurrContentId", do not.
    static const auto& info = wire::declare<T>("u_RecProjectDocs.TProjectDocsRecord",
        field("VerId", &T::VerId), field("DocId", &T::DocId), field("TypeId", &T::TypeId),
        field("ParentObjectId", &T::ParentObjectId), field("DisplayName", &T::DisplayName),
        field("FileName", &T::FileName), field("FilePath", &T::FilePath),
        field("CurrContentId", &T::CurrContentId), field("Language", &T::Language),
        field("Extension", &T::Extension), field("Icon", &T::Icon), field("MimeType", &T::MimeType),
        field("ContentType", &T::ContentType), field("LockType", &T::LockType),
        field("Revision", &T::Revision), field("CreatedById", &T::CreatedById),
        field("CreationDate", &T::CreationDate), field("UpdateDate", &T::UpdateDate),
        field("UpdatedById", &T::UpdatedById), field("DeletedFlag", &T::DeletedFlag),
        field("AclTypeId", &T::AclTypeId), field("ContentId", &T::ContentId), field("Charset", &T::Charset),
        field("FileSize", &T::FileSize), field("PrevRevContent_id", &T::PrevRevContent_id),
        field("NextRevContent_id", &T::NextRevContent_id));
    return info;
}

namespace {
// Discarding the returned reference loses nothing, since the description lives in the static
// inside describe().
[[maybe_unused]] const bool recProjectDocsRegistered = (TProjectDocsRecord::describe(), true);
} // namespace
