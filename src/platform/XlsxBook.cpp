#include "platform/XlsxBook.h"

#include <QFile>
#include <cerrno>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {
constexpr qsizetype kMaxCellText = 32767; // the format's limit for one cell
}

void XlsxBook::Free::operator()(lxw_workbook* wb) const
{
    lxw_workbook_free(wb);
}

XlsxBook::XlsxBook(const QString& path, const QString& workDir, bool constantMemory)
    : m_path(path)
    , m_tmp(QFile::encodeName(workDir))
{
    lxw_workbook_options options {};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    options.tmpdir = m_tmp.isEmpty() ? nullptr : m_tmp.data();
    options.use_zip64 = LXW_TRUE;
    errno = 0;
    m_book.reset(workbook_new_opt(QFile::encodeName(path).constData(), &options));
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
    const lxw_error error = workbook_close(m_book.release());
    if (error != LXW_NO_ERROR)
        fail(error, errno);
}

void XlsxBook::fail(int error, int systemError) const
{
    // The user reads the cause in Czech; the log keeps the library's words.
    throw XlsxWriteError(
        m_path, writeCause(m_path, systemError), QString::fromUtf8(lxw_strerror(lxw_error(error))));
}

} // namespace platform
