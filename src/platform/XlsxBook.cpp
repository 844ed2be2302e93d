#include "platform/XlsxBook.h"

#include <QFile>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {
constexpr qsizetype kMaxCellText = 32767; // the format's limit for one cell

// Whether an XML part of the package ends with its root's end tag.
bool wholeXml(const QByteArray& head, const QByteArray& tail, qint64 size)
{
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
            tail.append(buffer, qsizetype(read));
            if (tail.size() > kEdge)
                tail.remove(0, tail.size() - kEdge);
            size += read;
        }
        if (read < 0)
            return name + u": "_s + QString::fromUtf8(archive_error_string(zip.get()));
        if ((name.endsWith(u".xml"_s) || name.endsWith(u".rels"_s)) && !wholeXml(head, tail, size))
            return name + u" cut short"_s;
    }
    if (status != ARCHIVE_EOF)
        return QString::fromUtf8(archive_error_string(zip.get()));
    return parts > 0 ? QString() : u"no parts"_s;
}

// The cause of a write that failed without an error number: a full file system of the work
// files or the target, or a file size limit, tells as a full disk.
WriteCause silentCause(const QString& path, const QByteArray& workDir)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return WriteCause::DiskFull;
    for (const QByteArray& folder : { workDir.isEmpty() ? QByteArray(P_tmpdir) : workDir,
             QFile::encodeName(QFileInfo(path).absolutePath()) }) {
        struct statvfs fs { };
        if (::statvfs(folder.constData(), &fs) == 0 && (fs.f_bavail == 0 || fs.f_favail == 0))
            return WriteCause::DiskFull;
    }
    return writeCause(path, 0);
}
} // namespace

void XlsxBook::Free::operator()(lxw_workbook* wb) const
{
    lxw_workbook_free(wb);
}

XlsxBook::XlsxBook(const QString& path, const QString& workDir, bool constantMemory)
    : m_path(path)
    , m_tmp(QFile::encodeName(workDir))
{
    try {
        m_file.emplace(path);
    } catch (const FileWriteError& e) {
        throw XlsxWriteError(e.path(), e.cause(), e.detail());
    }
    lxw_workbook_options options {};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    options.tmpdir = m_tmp.isEmpty() ? nullptr : m_tmp.data();
    options.use_zip64 = LXW_TRUE;
    errno = 0;
    m_book.reset(workbook_new_opt(QFile::encodeName(m_file->writtenPath()).constData(), &options));
    if (!m_book)
        fail(LXW_ERROR_MEMORY_MALLOC_FAILED, errno);
    // In constant-memory mode the sheet opens its work file here.
    m_sheet = workbook_add_worksheet(m_book.get(), nullptr);
    if (!m_sheet)
        fail(LXW_ERROR_CREATING_TMPFILE, errno);
}

XlsxBook::~XlsxBook() = default;

void XlsxBook::check(int error) const
{
    if (error != LXW_NO_ERROR)
        fail(error, errno);
}

void XlsxBook::text(int row, int column, const QString& value, lxw_format* format) const
{
    const QByteArray utf8 = value.left(kMaxCellText).toUtf8();
    check(worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column), utf8.constData(), format));
}

void XlsxBook::close()
{
    errno = 0;
    // The library ends the book whatever it returns; the code says whether every byte went out
    // and the file was closed.
    const lxw_error error = workbook_close(m_book.release());
    if (error != LXW_NO_ERROR)
        fail(error, errno);
    // The library writes each part to a work file first and ignores a failed write there: a
    // full work folder gives a closed package with parts cut short, which is read back here.
    if (!m_file->direct()) {
        const QString cut = cutPart(m_file->writtenPath());
        if (!cut.isEmpty())
            throw XlsxWriteError(
                m_path, silentCause(m_path, m_tmp), u"a part of the package was not written whole: "_s + cut);
    }
    try {
        m_file->commit();
    } catch (const FileWriteError& e) {
        throw XlsxWriteError(e.path(), e.cause(), e.detail());
    }
}

void XlsxBook::fail(int error, int systemError) const
{
    // The user reads the cause in Czech; the log keeps the library's and the system's words.
    QString detail = QString::fromUtf8(lxw_strerror(lxw_error(error)));
    if (systemError != 0)
        detail += u": "_s + QString::fromLocal8Bit(std::strerror(systemError));
    throw XlsxWriteError(m_path, writeCause(m_path, systemError), detail);
}

} // namespace platform
