#include "platform/XlsxBook.h"

#include "platform/ArchiveModule.h"
#include "platform/LoadableModule.h"
#include "platform/XlsxFunctions.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <sys/statvfs.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {
constexpr qsizetype kMaxCellText = 32767; // the format's limit for one cell

// The package's first part that is not whole (read by the archive module, loaded with the first
// book written), "" when all are. A module that cannot be loaded leaves the book unconfirmed, so
// it is not taken: the error names `target` and the missing module.
QString cutPart(const QString& path, const QString& target)
{
    FindCutPart find = nullptr;
    try {
        find = loadModuleFunction<FindCutPart>(
            KORMID_ARCHIVE_MODULE, "kormidFindCutPart", "the archive module");
    } catch (const std::runtime_error& e) {
        throw XlsxWriteError(target, WriteCause::NoArchiveModule, QString::fromUtf8(e.what()));
    }
    QString cut;
    find(path, &cut);
    return cut;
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

// The library's table, or the book's error when its module cannot be loaded.
const XlsxFunctions& functionsFor(const QString& path)
{
    try {
        return xlsxFunctions();
    } catch (const std::runtime_error& e) {
        throw XlsxWriteError(path, WriteCause::NoSpreadsheetModule, QString::fromUtf8(e.what()));
    }
}
} // namespace

const XlsxFunctions& xlsxFunctions()
{
    static const XlsxFunctions& functions = *loadModuleFunction<GetXlsxFunctions>(
        KORMID_XLSX_MODULE, "kormidXlsxFunctions", "the spreadsheet module")();
    return functions;
}

void XlsxBook::Free::operator()(lxw_workbook* wb) const
{
    xlsxFunctions().lxw_workbook_free(wb);
}

XlsxBook::XlsxBook(const QString& path, const QString& workDir, bool constantMemory)
    : m_path(path)
    , m_lxw(functionsFor(path))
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
    m_book.reset(m_lxw.workbook_new_opt(QFile::encodeName(m_file->writtenPath()).constData(), &options));
    if (!m_book)
        fail(LXW_ERROR_MEMORY_MALLOC_FAILED, errno);
    // In constant-memory mode the sheet opens its work file here.
    m_sheet = m_lxw.workbook_add_worksheet(m_book.get(), nullptr);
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
    check(m_lxw.worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column), utf8.constData(), format));
}

void XlsxBook::close()
{
    errno = 0;
    // The library ends the book whatever it returns; the code says whether every byte went out
    // and the file was closed.
    const lxw_error error = m_lxw.workbook_close(m_book.release());
    if (error != LXW_NO_ERROR)
        fail(error, errno);
    // The library writes each part to a work file first and ignores a failed write there: a
    // full work folder gives a closed package with parts cut short, which is read back here.
    if (!m_file->direct()) {
        const QString cut = cutPart(m_file->writtenPath(), m_path);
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
    QString detail = QString::fromUtf8(m_lxw.lxw_strerror(lxw_error(error)));
    if (systemError != 0)
        detail += u": "_s + QString::fromLocal8Bit(std::strerror(systemError));
    throw XlsxWriteError(m_path, writeCause(m_path, systemError), detail);
}

} // namespace platform
