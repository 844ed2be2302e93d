#include "lists/u_XLSGridWriter.h"

#include "lists/u_XLSCellFormats.h"

#include <QFile>
#include <memory>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kColumnPixels = 150;
constexpr qsizetype kMaxCellText = 32767; // the format's limit for one cell

struct WorkbookFree {
    void operator()(lxw_workbook* wb) const { lxw_workbook_free(wb); }
};

class SheetWriter {
public:
    SheetWriter(const QString& path, const QString& workDir)
        : m_path(path)
        , m_tmp(QFile::encodeName(workDir))
    {
        lxw_workbook_options options {};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_tmp.isEmpty() ? nullptr : m_tmp.data();
        options.use_zip64 = LXW_TRUE;
        m_book.reset(workbook_new_opt(QFile::encodeName(path).constData(), &options));
        if (!m_book)
            fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
        m_sheet = workbook_add_worksheet(m_book.get(), nullptr);
        if (!m_sheet)
            fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
    }

    lxw_workbook* book() const { return m_book.get(); }
    lxw_worksheet* sheet() const { return m_sheet; }

    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            fail(error);
    }

    void text(int row, int col, const QString& value, lxw_format* format) const
    {
        const QByteArray utf8 = value.left(kMaxCellText).toUtf8();
        check(worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(col), utf8.constData(), format));
    }

    void close()
    {
        const lxw_error error = workbook_close(m_book.release());
        if (error != LXW_NO_ERROR)
            fail(error);
    }

private:
    [[noreturn]] void fail(lxw_error error) const
    {
        throw EXLSWriteError(u"%1: %2"_s.arg(m_path, QString::fromUtf8(lxw_strerror(error))).toStdString());
    }

    const QString m_path;
    QByteArray m_tmp;
    std::unique_ptr<lxw_workbook, WorkbookFree> m_book;
    lxw_worksheet* m_sheet = nullptr;
};

} // namespace

void writeGridSheet(
    const platform::DataSet& table, const QString& path, const TXLSFooter& footer, const QString& workDir)
{
    SheetWriter out(path, workDir);
    const TXLSCellFormats formats(out.book(), table);
    const std::vector<int>& columns = formats.columns();
    const int n = table.recordCount();
    if (!columns.empty())
        out.check(worksheet_set_column_pixels(
            out.sheet(), 0, lxw_col_t(columns.size() - 1), kColumnPixels, nullptr));

    for (size_t c = 0; c < columns.size(); ++c)
        out.text(0, int(c), table.column(columns[c]).displayLabel(), formats.title());
    for (int r = 0; r < n; ++r) {
        for (size_t c = 0; c < columns.size(); ++c) {
            const TXLSCellFormats::Cell cell = formats.cell(r, int(c));
            const lxw_row_t row = lxw_row_t(r + 1);
            const lxw_col_t col = lxw_col_t(c);
            switch (cell.kind) {
            case TXLSCellFormats::Cell::Blank:
                out.check(worksheet_write_blank(out.sheet(), row, col, cell.format));
                break;
            case TXLSCellFormats::Cell::Number:
                out.check(worksheet_write_number(out.sheet(), row, col, cell.number, cell.format));
                break;
            case TXLSCellFormats::Cell::Text:
                out.text(r + 1, int(c), cell.text, cell.format);
                break;
            }
        }
    }
    // Sheet rows N + 3 and N + 4, only for a project.
    if (!footer.projectID.trimmed().isEmpty()) {
        out.text(n + 2, 0, footer.idLabel, nullptr);
        out.text(n + 2, 1, u"_"_s + footer.projectID, nullptr);
        out.text(n + 3, 0, footer.nameLabel, nullptr);
        out.text(n + 3, 1, footer.projectName, nullptr);
    }
    out.close();
}
