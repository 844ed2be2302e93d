/*
 * Turns a sheet into an .xlsx file through libxlsxwriter, whose functions are reached by the table
 * xlsxFunctions() returns. writeSheetXlsx opens an XlsxBook, sets the sizes, lays down the merges,
 * writes the cells row by row and closes the book; cells come after merges because they overwrite
 * what a merge leaves. Formats hands out one workbook format for each mix of style, frame and
 * number format, making it on first use and sharing it from then on.
 */
#include "platform/SheetXlsx.h"

#include "platform/XlsxBook.h"
#include "platform/XlsxFunctions.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

const QString kTwoDecimals = u"0.00"_s;

// One libxlsxwriter format per look: it hashes a duplicate format again on every cell.
class Formats {
public:
    // Keeps a pointer to the book and a reference to the style list, so both must outlive this
    // object. m_plain gets two slots for each style known now, unframed and framed.
    Formats(lxw_workbook* book, const std::vector<SheetStyle>& styles)
        : m_book(book)
        , m_styles(styles)
        , m_plain(styles.size() * 2, nullptr)
    {
    }

    lxw_format* get(std::uint16_t style, bool framed, const QString& numberFormat)
    {
        // The "0.00" case takes a vector index instead of building and hashing a string key. Style
        // 3 uses slot 6 unframed and slot 7 framed.
        if (numberFormat == kTwoDecimals) {
            lxw_format*& f = m_plain[size_t(style) * 2 + (framed ? 1 : 0)];
            if (!f)
                f = make(style, framed, numberFormat);
            return f;
        }
        // The separator carries the frame flag: style 3 with "@" is 3|@ when framed and 3-@ when
        // not.
        const QString key = QString::number(style) + (framed ? u'|' : u'-') + numberFormat;
        lxw_format*& f = m_other[key];
        if (!f)
            f = make(style, framed, numberFormat);
        return f;
    }

private:
    lxw_format* make(std::uint16_t style, bool framed, const QString& numberFormat) const
    {
        const XlsxFunctions& lxw = xlsxFunctions();
        const SheetStyle& s = m_styles[style];
        lxw_format* f = lxw.workbook_add_format(m_book);
        if (framed) {
            lxw.format_set_border(f, LXW_BORDER_THIN);
            lxw.format_set_border_color(f, LXW_COLOR_BLACK);
        }
        if (s.bold)
            lxw.format_set_bold(f);
        if (s.italic)
            lxw.format_set_italic(f);
        switch (s.align) {
        case SheetStyle::Left:
            lxw.format_set_align(f, LXW_ALIGN_LEFT);
            break;
        case SheetStyle::Center:
            lxw.format_set_align(f, LXW_ALIGN_CENTER);
            lxw.format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
            break;
        case SheetStyle::Right:
            lxw.format_set_align(f, LXW_ALIGN_RIGHT);
            break;
        case SheetStyle::Default:
            break;
        }
        // Brush 0 means no fill. The mask keeps the low 24 bits, so 0xFF336699 is written as
        // 0x336699.
        if (s.brush != 0) {
            lxw.format_set_bg_color(f, lxw_color_t(s.brush & 0xFFFFFF));
            lxw.format_set_pattern(f, LXW_PATTERN_SOLID);
        }
        if (!numberFormat.isEmpty())
            lxw.format_set_num_format(f, numberFormat.toUtf8().constData());
        return f;
    }

    lxw_workbook* const m_book;
    const std::vector<SheetStyle>& m_styles;
    std::vector<lxw_format*> m_plain;
    QHash<QString, lxw_format*> m_other;
};

} // namespace

void writeSheetXlsx(
    const Sheet& sheet, const QString& path, const QString& workDir, const SheetXlsxOptions& options)
{
    XlsxBook out(path, workDir, false);
    const XlsxFunctions& lxw = xlsxFunctions();
    Formats formats(out.book(), sheet.styles());
    lxw_worksheet* ws = out.sheet();
    // Grid column 1 is sheet column A; the fixed row and column are not written.
    const auto at = [](int row, int column) {
        // The library counts from 0, so grid cell (1, 1) becomes (0, 0). Row or column 0 would
        // wrap to a huge index, which is why the loops below start at 1.
        return std::pair { lxw_row_t(row - 1), lxw_col_t(column - 1) };
    };
    const auto numberFormat = [&](int r, int c) {
        const QString f = options.numberFormat ? options.numberFormat(r, c) : QString();
        return f.isEmpty() ? kTwoDecimals : f;
    };

    for (int c = 1; c < sheet.columnCount(); ++c)
        if (sheet.columnWidth(c) != Sheet::kDefaultColumnWidth)
            out.check(lxw.worksheet_set_column_pixels(
                ws, lxw_col_t(c - 1), lxw_col_t(c - 1), sheet.columnWidth(c), nullptr));
    for (int r = 1; r < sheet.rowCount(); ++r)
        if (sheet.rowHeight(r) != Sheet::kDefaultRowHeight)
            out.check(lxw.worksheet_set_row_pixels(ws, lxw_row_t(r - 1), sheet.rowHeight(r), nullptr));
    // Merges first: a merge writes blanks over its cells, which the top-left cell then overwrites.
    for (const SheetMerge& m : sheet.merges()) {
        // Merges that start in the fixed row or column have no place in the file, and
        // libxlsxwriter rejects a merge of a single cell.
        if (m.row < 1 || m.column < 1 || (m.rows == 1 && m.columns == 1))
            continue;
        const SheetCell& c = sheet.cell(m.row, m.column);
        const auto [r1, c1] = at(m.row, m.column);
        // The last cell is inclusive: a merge at (2, 3) of 1 row and 2 columns runs from (1, 2) to
        // (1, 3) in library indexes.
        const auto [r2, c2] = at(m.row + m.rows - 1, m.column + m.columns - 1);
        out.check(lxw.worksheet_merge_range(ws, r1, c1, r2, c2, "",
            formats.get(c.style, c.kind != SheetCell::Empty, numberFormat(m.row, m.column))));
    }
    for (int r = 1; r < sheet.rowCount(); ++r) {
        for (int c = 1; c < sheet.columnCount(); ++c) {
            const SheetCell& cell = sheet.cell(r, c);
            // Cells covered by a merge are left alone here, as a blank written now would replace
            // the format the merge gave them.
            if (cell.kind == SheetCell::Empty) {
                // A brush shows on an empty cell too.
                if (cell.style != 0 && sheet.style(r, c).brush != 0 && !sheet.mergeAt(r, c)) {
                    const auto [row, col] = at(r, c);
                    out.check(lxw.worksheet_write_blank(
                        ws, row, col, formats.get(cell.style, false, kTwoDecimals)));
                }
                continue;
            }
            const auto [row, col] = at(r, c);
            const QString fmt = numberFormat(r, c);
            lxw_format* format = formats.get(cell.style, true, fmt);
            // Tested before the kind, so a number or a formula is written as its displayed text
            // with the text format "@" and is no longer numeric in the file.
            if (options.asText && options.asText(r, c)) {
                out.text(
                    int(row), int(col), sheet.displayText(r, c, u'.'), formats.get(cell.style, true, u"@"_s));
                continue;
            }
            switch (cell.kind) {
            case SheetCell::Text:
                out.text(int(row), int(col), cell.text, format);
                break;
            case SheetCell::Number:
                out.check(lxw.worksheet_write_number(ws, row, col, cell.number, format));
                break;
            case SheetCell::Formula: {
                // The computed value is stored beside the formula, so a reader that doesn't
                // recalculate still has a result to show. A cell in error stores #VALUE! whatever
                // the error was.
                const QByteArray formula = cell.text.toUtf8();
                if (sheet.isError(r, c))
                    out.check(lxw.worksheet_write_formula_str(
                        ws, row, col, formula.constData(), format, "#VALUE!"));
                else
                    out.check(lxw.worksheet_write_formula_num(
                        ws, row, col, formula.constData(), format, sheet.value(r, c)));
                break;
            }
            case SheetCell::Empty:
                break;
            }
        }
    }
    out.close();
}

} // namespace platform
