/*
 * Checks zip packages for truncated XML parts and unpacks archives into the working folder, both
 * by streaming entries through libarchive. The check keeps just the first and last bytes of each
 * part and compares the root's start tag with the end of the data. Unpacking pairs a reader with a
 * disk writer and copies header, data blocks and finish for each entry in that order. Smart
 * pointers free the libarchive handles on every return, so error texts must be copied out before
 * the function leaves.
 */
#include "platform/ArchiveModule.h"

#include <QFile>
#include <QString>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Whether an XML part of the package ends with its root's end tag.
bool wholeXml(const QByteArray& head, const QByteArray& tail, qint64 size)
{
    // Steps over the XML declaration, comments and DOCTYPE to the first "<" that opens an element.
    // A head with no such "<" counts as not whole.
    qsizetype at = 0;
    while ((at = head.indexOf('<', at)) >= 0 && at + 1 < head.size()
        && (head[at + 1] == '?' || head[at + 1] == '!'))
        ++at;
    if (at < 0)
        return false;
    qsizetype end = at + 1;
    while (end < head.size() && !QChar::isSpace(uchar(head[end])) && head[end] != '>' && head[end] != '/')
        ++end;
    const QByteArray root = head.mid(at + 1, end - at - 1);
    const QByteArray last = tail.trimmed();
    // For "<w:document a='1'>" the root is "w:document", and the tail must end with
    // "</w:document>". A closing "/>" is accepted just when the whole part fits in the head, since
    // in a longer part it may belong to an inner element.
    return !root.isEmpty()
        && (last.endsWith("</" + root + '>') || (size <= head.size() && last.endsWith("/>")));
}

// The first XML part of the package at `path` that is not whole, "" when all are, or what the
// package reader says of a package it cannot read.
QString cutPart(const QString& path)
{
    const std::unique_ptr<archive, int (*)(archive*)> zip(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(zip.get());
    if (archive_read_open_filename(zip.get(), QFile::encodeName(path).constData(), 64 * 1024) != ARCHIVE_OK)
        return QString::fromUtf8(archive_error_string(zip.get()));
    constexpr qsizetype kEdge = 512;
    archive_entry* entry = nullptr;
    int parts = 0;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(zip.get(), &entry)) == ARCHIVE_OK) {
        ++parts;
        const QString name = QString::fromUtf8(archive_entry_pathname(entry));
        QByteArray head;
        QByteArray tail;
        qint64 size = 0;
        char buffer[64 * 1024];
        la_ssize_t read = 0;
        while ((read = archive_read_data(zip.get(), buffer, sizeof buffer)) > 0) {
            if (head.size() < kEdge)
                head.append(buffer, std::min<qsizetype>(kEdge - head.size(), qsizetype(read)));
            // The tail slides along with the data: a part of 600 bytes leaves bytes 0 to 511 in
            // the head and 88 to 599 in the tail.
            tail.append(buffer, qsizetype(read));
            if (tail.size() > kEdge)
                tail.remove(0, tail.size() - kEdge);
            size += read;
        }
        // A negative count is a read error, such as damaged compressed data, while 0 is the normal
        // end of the entry.
        if (read < 0)
            return name + u": "_s + QString::fromUtf8(archive_error_string(zip.get()));
        if ((name.endsWith(u".xml"_s) || name.endsWith(u".rels"_s)) && !wholeXml(head, tail, size))
            return name + u" cut short"_s;
    }
    if (status != ARCHIVE_EOF)
        return QString::fromUtf8(archive_error_string(zip.get()));
    // A readable archive without entries is reported too, so an empty result means that at least
    // one part was read.
    return parts > 0 ? QString() : u"no parts"_s;
}

struct ArchiveDeleter {
    void operator()(archive* a) const { archive_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveDeleter>;

bool archiveError(archive* a, const char* what, std::string* error)
{
    // libarchive may have no text for an error, and a null pointer must not reach std::string.
    const char* text = archive_error_string(a);
    *error = std::string(what) + ": " + (text ? text : "unknown error");
    return false;
}

} // namespace

void kormidFindCutPart(const QString& path, QString* cut)
{
    *cut = cutPart(path);
}

bool kormidExtractArchive(const char* archivePath, std::string* error)
{
    ArchivePtr reader(archive_read_new());
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_all(reader.get());
    if (archive_read_open_filename(reader.get(), archivePath, 64 * 1024) != ARCHIVE_OK)
        return archiveError(reader.get(), "cannot open the archive", error);

    ArchivePtr writer(archive_write_disk_new());
    // The disk writer restores file times and refuses entries with "..", with absolute paths or
    // leading through symbolic links.
    archive_write_disk_set_options(writer.get(),
        ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS
            | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    archive_write_disk_set_standard_lookup(writer.get());

    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        // libarchive's codes fall as they get worse: OK is 0, WARN is below it, FAILED and FATAL
        // are lower still. Comparing with WARN lets entries with mere warnings through.
        if (r < ARCHIVE_WARN)
            return archiveError(reader.get(), "cannot read the archive", error);
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
            return archiveError(writer.get(), "refused entry", error);
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int d = ARCHIVE_OK;
        while ((d = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            // The offset is passed on because blocks of a sparse file can leave gaps between them.
            if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN)
                return archiveError(writer.get(), "cannot write an entry", error);
        }
        if (d != ARCHIVE_EOF)
            return archiveError(reader.get(), "cannot read an entry", error);
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
            return archiveError(writer.get(), "cannot finish an entry", error);
    }
    // Closing does the work libarchive puts off, such as setting folder times, so its result
    // counts as well. Here even a warning is a failure.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return archiveError(writer.get(), "cannot close the unpacked files", error);
    return true;
}
