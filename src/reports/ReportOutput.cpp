/*
 * Puts a finished layout on a painting device or into a PDF, RTF or spreadsheet file. Painting and
 * PDF share paintPage and keep each run at its millimetre position. RTF and the spreadsheet work
 * from the layout's printed lines instead and keep the reading order, with tabs or columns in
 * place of positions. Nothing is wrapped again here, so line breaks are the same in all of them.
 */
#include "reports/ReportOutput.h"

#include "platform/TempFolder.h"
#include "platform/XlsxBook.h"
#include "platform/XlsxFunctions.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>
#include <map>

using namespace Qt::StringLiterals;

namespace reports {

namespace {

// The margins are zero because the layout's positions count from the paper's edge and already
// contain the margin.
QPageLayout pageLayout(const Layout& layout)
{
    return QPageLayout(QPageSize(QSizeF(layout.page.width, layout.page.height), QPageSize::Millimeter),
        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace

void paintPage(QPainter& painter, const Layout& layout, int page)
{
    if (page < 0 || page >= int(layout.pages.size()))
        return;
    // Millimetres to the device's own dots; fonts keep their points, which the device sizes
    // itself, so that text is drawn at the size it was measured at.
    const double kx = painter.device()->logicalDpiX() / 25.4;
    const double ky = painter.device()->logicalDpiY() / 25.4;
    const auto dots
        = [&](const QRectF& r) { return QRectF(r.x() * kx, r.y() * ky, r.width() * kx, r.height() * ky); };
    // Saved and restored so that the caller's pen and font are unchanged afterwards.
    painter.save();
    const QFont normal = reportFont(layout.page, false);
    const QFont bold = reportFont(layout.page, true);
    QPen pen(Qt::black);
    pen.setWidthF(0.2 * kx);
    painter.setPen(pen);
    const Page& p = layout.pages[size_t(page)];
    for (const QLineF& line : p.lines)
        painter.drawLine(QLineF(line.x1() * kx, line.y1() * ky, line.x2() * kx, line.y2() * ky));
    for (const Run& run : p.runs) {
        if (run.frame)
            painter.drawRect(dots(run.rect));
        if (run.text.isEmpty())
            continue;
        painter.setFont(run.bold ? bold : normal);
        // The same inset was taken off the width when memo lines were wrapped. Text wider than its
        // field is drawn past the edge, not cut.
        const QRectF inner = dots(run.rect.adjusted(kTextInset, 0, -kTextInset, 0));
        painter.drawText(inner, int(run.align | Qt::AlignTop) | Qt::TextDontClip, run.text);
    }
    painter.restore();
}

void paintAll(QPagedPaintDevice& device, const Layout& layout)
{
    // Must come before the painter begins, so that the first page already has the right size.
    device.setPageLayout(pageLayout(layout));
    QPainter painter;
    if (!painter.begin(&device))
        throw ReportPaintError("the report could not be painted");
    for (size_t i = 0; i < layout.pages.size(); ++i) {
        // Beginning to paint opens the first page, so a new one is asked for only from the second
        // on.
        if (i > 0)
            device.newPage();
        paintPage(painter, layout, int(i));
    }
    painter.end();
}

void writePdf(const Layout& layout, const QString& path)
{
    // Painted in memory and written whole: the PDF writer does not tell of a failed write.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        // The block ends the writer's life before the buffer's bytes are used.
        QPdfWriter writer(&pdf);
        // The resolution the text was measured at.
        writer.setResolution(1200);
        writer.setTitle(layout.title);
        writer.setCreator(u"Kormid"_s);
        paintAll(writer, layout);
    }
    platform::writeUserFile(path, pdf.data());
}

QByteArray rtfText(const Layout& layout)
{
    const auto escape = [](const QString& text) {
        QByteArray out;
        for (QChar c : text) {
            const char16_t u = c.unicode();
            if (u == u'\\' || u == u'{' || u == u'}') {
                out += '\\';
                out += char(u);
            } else if (u == u'\t') {
                out += "\\tab ";
            } else if (u < 0x80) {
                out += char(u);
            } else {
                // RTF's \u takes a signed 16-bit number, followed by a one-character fallback.
                out += "\\u" + QByteArray::number(qint16(u)) + '?';
            }
        }
        return out;
    };
    // RTF counts font sizes in half points, so 10 points are written as 20.
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fswiss "
        + escape(layout.page.fontFamily) + ";}}\n{\\info{\\title " + escape(layout.title)
        + "}}\n\\paperw11906\\paperh16838\\margl567\\margr567" + "\\margt567\\margb567\\f0\\fs"
        + QByteArray::number(int(std::lround(layout.page.fontPoints * 2))) + "\n";
    const std::vector<std::vector<const Run*>> lines = layout.printedLines();
    const Page* currentPage = layout.pages.empty() ? nullptr : &layout.pages.front();
    size_t pageIndex = 0;
    for (const auto& line : lines) {
        // A line belongs to the page that holds its first run.
        while (currentPage
            && (line.front() < currentPage->runs.data()
                || line.front() >= currentPage->runs.data() + currentPage->runs.size())) {
            // Moves one page at a time, so a page without runs between two others still gets its
            // own break.
            ++pageIndex;
            currentPage = pageIndex < layout.pages.size() ? &layout.pages[pageIndex] : nullptr;
            out += "\\page\n";
        }
        out += "\\pard ";
        bool firstRun = true;
        for (const Run* run : line) {
            if (!firstRun)
                out += "\\tab ";
            firstRun = false;
            // The braces end the bold type with the run.
            out += run->bold ? "{\\b " + escape(run->text) + "}" : escape(run->text);
        }
        out += "\\par\n";
    }
    out += "}\n";
    return out;
}

void writeRtf(const Layout& layout, const QString& path)
{
    platform::writeUserFile(path, rtfText(layout));
}

void writeXls(const Layout& layout, const QString& path)
{
    const std::vector<std::vector<const Run*>> lines = layout.printedLines();
    // Every distinct left edge is a column, so that a list's values stay under their titles.
    std::map<long long, int> columnOf;
    for (const auto& line : lines) {
        // Edges are rounded to tenths of a millimetre, so tiny differences do not make a column of
        // their own.
        for (const Run* run : line)
            columnOf.emplace(std::llround(run->rect.left() * 10), 0);
    }
    int next = 0;
    // The map is sorted by edge, so numbering it in order gives columns from left to right: edges
    // 10, 40 and 120 mm become 0, 1 and 2.
    for (auto& [left, column] : columnOf)
        column = next++;
    {
        platform::XlsxBook book(path, platform::privateTempDir(), true);
        const XlsxFunctions& lxw = platform::xlsxFunctions();
        lxw_format* boldFormat = lxw.workbook_add_format(book.book());
        lxw.format_set_bold(boldFormat);
        // Rows count on through all pages, which follow each other on one sheet.
        for (size_t r = 0; r < lines.size(); ++r) {
            int lastColumn = -1;
            for (const Run* run : lines[r]) {
                // A run moved aside pushes later ones too: with two runs at column 1, the second
                // takes 2, and one that belongs in 2 goes to 3.
                int column = columnOf[std::llround(run->rect.left() * 10)];
                // Two runs starting at the same edge in one line keep their order.
                column = std::max(column, lastColumn + 1);
                lastColumn = column;
                lxw_format* format = run->bold ? boldFormat : nullptr;
                // Written as a number, so the cell can be calculated with. The mask of the printed
                // text is not carried over, and a run without number or text leaves its cell
                // empty.
                if (run->number)
                    book.check(lxw.worksheet_write_number(
                        book.sheet(), lxw_row_t(r), lxw_col_t(column), *run->number, format));
                else if (!run->text.isEmpty())
                    book.text(int(r), column, run->text, format);
            }
        }
        book.close();
    }
}

} // namespace reports
