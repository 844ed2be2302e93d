/*
 * Turns a report's declared bands into text runs and rules placed in millimetres on pages. Placer
 * first prepares a section's bands for all its rows, with their texts and wrapped lines, so that
 * heights are known before anything is placed. It then puts the bands down one after another from
 * a running position, opening a page when the next one needs more room than is left. Page footers
 * come last, when the number of pages is settled. All measuring goes through one device and one
 * font recipe, and the finished layout can be read back as lines in reading order.
 */
#include "reports/ReportModel.h"

#include "platform/DataSet.h"
#include "platform/FormatSettings.h"

#include <QFontMetricsF>
#include <QImage>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

using namespace Qt::StringLiterals;

namespace reports {

namespace {

// Text is measured at 1200 dots per inch, unhinted, so that the layout does not depend on the
// screen it happens to be made on.
constexpr double kMeasureDpi = 1200;

// Nothing is painted on this one-pixel image; it only carries the resolution to the font metrics.
// 1200 / 0.0254 rounds to 47244 dots per metre. It is made on the first call and shared
// afterwards.
const QImage& measureDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_Mono);
        const int dotsPerMetre = int(std::lround(kMeasureDpi / 0.0254));
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        return image;
    }();
    return device;
}

// 1200 dots are one inch, so 600 dots give 12.7 mm.
double toMm(double dots)
{
    return dots * 25.4 / kMeasureDpi;
}

// Only true number types count. A string of digits, a boolean or an invalid variant gives nullopt,
// so the caller prints it as it is and no number mask is applied.
std::optional<double> numberOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

// A field's text and, for a number, its value.
struct FieldText {
    QString text;
    std::optional<double> number;
};

// A number by a mask, with the separators of the format settings in force; "currency" is the
// amount with two decimals and the currency text.
QString formatted(double value, const QString& mask)
{
    const platform::FormatSettings& fs = platform::FormatSettings::current();
    platform::Column column;
    column.type = platform::ColumnType::Float;
    column.displayFormat = mask == u"currency"_s ? u"#,##0.00"_s : mask;
    QString text = platform::displayText(column, value, fs);
    if (mask == u"currency"_s && !fs.currencyString.isEmpty())
        text += u' ' + fs.currencyString;
    return text;
}

// The kinds of value exclude each other in this order: page number, sum, computed value, column.
// The field's own text always comes first, and it is all that is left when no value can be read.
FieldText fieldText(const Field& field, const Section* section, int row, int page)
{
    FieldText out { field.text, std::nullopt };
    if (field.pageNumber) {
        out.text += QString::number(page);
        return out;
    }
    if (field.sum) {
        double total = 0;
        const platform::DataSet* table = section ? section->table : nullptr;
        // A missing table or column leaves the total at 0, which is still formatted and printed.
        // Values that do not convert to a number add 0.
        if (table && table->columnIndex(field.column) >= 0) {
            for (int r = 0; r < table->recordCount(); ++r)
                total += table->value(r, field.column).toDouble();
        }
        out.text += formatted(total, field.format);
        out.number = total;
        return out;
    }
    if (field.value) {
        const QVariant v = field.value(row);
        out.number = numberOf(v);
        out.text
            += out.number && !field.format.isEmpty() ? formatted(*out.number, field.format) : v.toString();
        return out;
    }
    if (field.column.isEmpty())
        return out;
    const platform::DataSet* table = field.table ? field.table : section ? section->table : nullptr;
    // A field with its own table reads that table's first row whatever row the band stands for;
    // otherwise the band's row counts. An index of -1 means there is no row, and only the label is
    // printed.
    const int at = field.table ? (table && !table->isEmpty() ? 0 : -1) : row;
    if (!table || at < 0 || at >= table->recordCount())
        return out;
    const int col = table->columnIndex(field.column);
    if (col < 0)
        return out;
    const QVariant v = table->value(at, col);
    // A null leaves the number unset as well, so that an output that writes numbers does not show
    // it as 0.
    if (v.isNull() || !v.isValid())
        return out;
    const platform::Column& c = table->column(col);
    if (c.isNumeric())
        out.number = v.toDouble();
    out.text += out.number && !field.format.isEmpty() ? formatted(*out.number, field.format)
                                                      : table->displayText(at, col);
    return out;
}

// A band made ready for one row: each field's lines.
struct PreparedField {
    const Field* field;
    QStringList lines;
    std::optional<double> number;
};

// Points into the report's bands and fields instead of copying them, so the report must stay
// unchanged while these exist.
struct Prepared {
    const Band* band = nullptr;
    std::vector<PreparedField> fields;
    int memoLines = 0; // the most lines of a memo field
    double memoTop = 0; // where the first memo starts in the band
    bool hasMemo = false;
    bool pageDependent = false;
};

class Placer {
public:
    // Sets the usable height once for all pages. On the default page with a 5 mm footer, bands run
    // from 10 mm down to 297 - 10 - 5 = 282 mm. The line height comes from the regular font and is
    // used for bold text too.
    explicit Placer(const Report& report)
        : m_report(report)
        , m_font(reportFont(report.page, false))
        , m_boldFont(reportFont(report.page, true))
    {
        m_out.title = report.title;
        m_out.page = report.page;
        m_out.lineHeight = toMm(QFontMetricsF(m_font, &measureDevice()).lineSpacing());
        m_top = report.page.margin;
        const double footer = report.pageFooter.enabled ? report.pageFooter.height : 0;
        m_bottom = report.page.height - report.page.margin - footer;
    }

    // The first page is opened before any section, so even a report without sections has one page.
    // The layout is moved out at the end, so a Placer serves a single run.
    Layout run()
    {
        newPage();
        for (const Section& section : m_report.sections) {
            if (section.enabled)
                placeSection(section);
        }
        if (m_report.pageFooter.enabled) {
            for (size_t p = 0; p < m_out.pages.size(); ++p) {
                // Footers go in by placeWhole, not place, because their top is fixed at the lower
                // limit of the bands and they must neither move the current position nor open a
                // page.
                const Prepared footer = prepare(m_report.pageFooter, nullptr, -1, int(p) + 1);
                placeWhole(
                    footer, p, m_report.page.height - m_report.page.margin - m_report.pageFooter.height);
            }
        }
        return std::move(m_out);
    }

private:
    double contentWidth() const { return m_report.page.width - 2 * m_report.page.margin; }

    Prepared prepare(const Band& band, const Section* section, int row, int page = 0) const
    {
        Prepared p;
        p.band = &band;
        // Starts at the band's height and sinks to the smallest y of the memo fields, so the memo
        // that starts highest decides where the growing part begins.
        p.memoTop = band.height;
        for (const Field& f : band.fields) {
            FieldText t = fieldText(f, section, row, page);
            PreparedField pf { &f, {}, t.number };
            if (f.wrap) {
                // The text gets the width between the insets that painting leaves on both sides: a
                // 40 mm field wraps at 39 mm.
                pf.lines = wrapText(t.text, f.width - 2 * kTextInset, f.bold ? m_boldFont : m_font);
                if (pf.lines.isEmpty())
                    pf.lines.append(QString());
                p.hasMemo = true;
                p.memoLines = std::max(p.memoLines, int(pf.lines.size()));
                p.memoTop = std::min(p.memoTop, f.y);
            } else {
                pf.lines.append(t.text);
            }
            p.fields.push_back(std::move(pf));
        }
        if (!p.hasMemo)
            p.memoTop = 0;
        return p;
    }

    double heightOf(const Prepared& p, int fromLine = 0) const
    {
        // Without a memo the declared height stands. With one, the space below the first memo line
        // is kept under the last: a 10 mm band with its memo at 2 mm and 4 mm lines has 4 mm
        // below, so three lines make 2 + 12 + 4 = 18 mm, and one line makes 10 mm again.
        if (!p.hasMemo)
            return p.band->height;
        const double memo = (fromLine > 0 ? 0 : p.memoTop) + (p.memoLines - fromLine) * m_out.lineHeight;
        return fromLine > 0
            ? memo
            : std::max(p.band->height, memo + (p.band->height - p.memoTop - m_out.lineHeight));
    }

    // The least height that must stay with the band before it: its first line.
    double firstSliceHeight(const Prepared& p) const
    {
        return p.hasMemo ? std::min(heightOf(p), p.memoTop + m_out.lineHeight) : heightOf(p);
    }

    void newPage()
    {
        // The title is placed through the same code as other bands. Should it run over to a second
        // page, the page count is no longer 1 and the title is not started again.
        m_out.pages.emplace_back();
        m_y = m_top;
        if (m_out.pages.size() == 1 && m_report.titleBand.enabled) {
            const Prepared title = prepare(m_report.titleBand, nullptr, -1, 1);
            place(title);
        }
        // Set after the title as well, so the first band that follows begins on the title's page
        // and ensureRoom does not leave the title standing alone.
        m_fresh = true;
    }

    void ensureRoom(double height)
    {
        // The small tolerance keeps rounding in the sums from pushing out a band that fits
        // exactly. A fresh page is never exchanged for another, since a band too tall for it would
        // be too tall for the next one too, and blank pages would pile up.
        if (m_y + height > m_bottom + 1e-6 && !m_fresh)
            newPage();
    }

    void addRun(
        size_t page, const PreparedField& pf, double y, const QString& text, double height, bool withNumber)
    {
        const Field& f = *pf.field;
        // A width of zero or less reaches to the right margin: on the default page a field at x 30
        // gets 190 - 30 = 160 mm.
        const double width = f.width > 0 ? f.width : contentWidth() - f.x;
        Run run;
        run.rect = QRectF(m_report.page.margin + f.x, y, width, height);
        run.text = text;
        run.bold = f.bold;
        run.align = f.align;
        run.frame = f.frame;
        // Only fixed fields pass their number on. A memo line holds just a part of the text, so it
        // goes out as text alone.
        if (withNumber)
            run.number = pf.number;
        m_out.pages[page].runs.push_back(std::move(run));
    }

    void rule(size_t page, double y)
    {
        m_out.pages[page].lines.emplace_back(
            m_report.page.margin, y, m_report.page.width - m_report.page.margin, y);
    }

    // A band that is not split, at a given top.
    void placeWhole(const Prepared& p, size_t page, double top)
    {
        if (p.band->ruleAbove)
            rule(page, top);
        const double height = heightOf(p);
        for (const PreparedField& pf : p.fields) {
            const Field& f = *pf.field;
            if (f.wrap) {
                for (qsizetype i = 0; i < pf.lines.size(); ++i)
                    addRun(page, pf, top + f.y + double(i) * m_out.lineHeight, pf.lines[i], m_out.lineHeight,
                        false);
            } else {
                // A frame runs from the field's top to the bottom of the band, so in a band grown
                // to 18 mm a framed field at y 2 is 16 mm tall. No run is lower than one line.
                const double h = f.frame ? height - f.y : std::min(m_out.lineHeight, height - f.y);
                addRun(page, pf, top + f.y, pf.lines.front(), std::max(h, m_out.lineHeight), true);
            }
        }
    }

    // Places a band at the current position, over as many pages as its memo lines need. Every
    // page takes at least one line, so any text ends.
    void place(const Prepared& p)
    {
        const double whole = heightOf(p);
        // A memo band may start as soon as its first line fits, because the rest can continue
        // elsewhere; other bands need their full height.
        ensureRoom(p.hasMemo ? firstSliceHeight(p) : whole);
        // A band without a memo cannot be split, so it is put down whole even where a fresh page
        // is too short for it.
        if (m_y + whole <= m_bottom + 1e-6 || !p.hasMemo) {
            placeWhole(p, m_out.pages.size() - 1, m_y);
            m_y += whole;
            m_fresh = false;
            return;
        }
        // The band's fixed fields and as many memo lines as fit; the rest continues on the next pages.
        int from = 0;
        bool first = true;
        while (from < p.memoLines) {
            const size_t page = m_out.pages.size() - 1;
            // The first slice starts below the fixed part above the memo; later slices start at
            // the top of their page.
            const double start = first ? m_y + p.memoTop : m_y;
            // With the start at 260 mm, the limit at 282 mm and 4 mm lines, 22 / 4 = 5.5 gives
            // five lines. The minimum of one keeps the loop moving when not even one line fits.
            int fit = int(std::floor((m_bottom - start) / m_out.lineHeight + 1e-6));
            fit = std::max(fit, 1);
            const int to = std::min(p.memoLines, from + fit);
            Q_ASSERT(to > from);
            if (first && p.band->ruleAbove)
                rule(page, m_y);
            for (const PreparedField& pf : p.fields) {
                const Field& f = *pf.field;
                if (!f.wrap) {
                    // Fixed fields are printed with the first slice only and are not repeated on
                    // the pages the memo continues on.
                    if (first)
                        addRun(page, pf, m_y + f.y, pf.lines.front(), m_out.lineHeight, true);
                    continue;
                }
                const double fieldTop = first ? m_y + f.y : m_y;
                // The slice is cut by the longest memo; a shorter one beside it runs out of lines
                // and adds nothing more.
                for (int i = from; i < std::min<int>(to, int(pf.lines.size())); ++i)
                    addRun(page, pf, fieldTop + double(i - from) * m_out.lineHeight, pf.lines[i],
                        m_out.lineHeight, false);
            }
            m_y = start + double(to - from) * m_out.lineHeight;
            m_fresh = false;
            from = to;
            first = false;
            // Opening a page resets the position to its top, so this must come after the lines of
            // this slice were placed and only when some remain.
            if (from < p.memoLines)
                newPage();
        }
        // Gives back the space below the first memo line, as heightOf counts it for a band in one
        // piece: 10 - 2 - 4 = 4 mm in the example there. A negative rest is taken as 0.
        m_y += std::max(0.0, p.band->height - p.memoTop - m_out.lineHeight);
    }

    // A row's bands: the headings and group line before it, then its details.
    struct Block {
        std::vector<Prepared> before;
        std::vector<Prepared> details;
    };

    double heightOf(const std::vector<Prepared>& bands) const
    {
        double h = 0;
        for (const Prepared& b : bands)
            h += heightOf(b);
        return h;
    }

    void placeSection(const Section& s)
    {
        const platform::DataSet* table = s.table;
        const int rows = table ? table->recordCount() : 0;
        // An empty table takes the same path as no table: one pass with row -1, which prints
        // labels without values. With the once flag and rows present, the pass uses row 0.
        const bool once = !table || s.once || rows == 0;
        const int count = once ? 1 : rows;
        const auto rowAt = [&](int i) { return table && rows > 0 ? i : -1; };

        // An unknown group column gives -1, and the group band then prints only before the first
        // row.
        const int groupCol = table && !s.groupColumn.isEmpty() ? table->columnIndex(s.groupColumn) : -1;
        std::vector<Block> blocks;
        for (int i = 0; i < count; ++i) {
            const int row = rowAt(i);
            Block block;
            if (i == 0) {
                for (const Band& h : s.headings) {
                    if (h.enabled)
                        block.before.push_back(prepare(h, &s, row));
                }
            }
            // The group band breaks with the same comparison the rows were sorted by.
            bool breaks = false;
            if (s.group && s.group->enabled) {
                // The first row opens a group without a comparison, so row - 1 is never below 0
                // when it is read. Keys A, A, B print the band before rows 0 and 2.
                breaks = i == 0
                    || (groupCol >= 0
                        && platform::compareStored(table->column(groupCol), table->stored(row - 1, groupCol),
                               table->stored(row, groupCol))
                            != 0);
            }
            if (breaks)
                block.before.push_back(prepare(*s.group, &s, row));
            for (const Band& d : s.details) {
                if (d.enabled)
                    block.details.push_back(prepare(d, &s, row));
            }
            blocks.push_back(std::move(block));
        }
        std::optional<Prepared> footer;
        // The footer has no row of its own: columns of the section's table stay empty in it, while
        // sums and fields with their own table still get their values.
        if (s.footer && s.footer->enabled)
            footer = prepare(*s.footer, &s, -1);

        // The room on a page without the title band: 282 - 10 = 272 mm with the default page and a
        // 5 mm footer.
        const double pageRoom = m_bottom - m_top;
        if (s.keepTogether) {
            // The whole section on one page where a page holds it.
            double whole = footer ? heightOf(*footer) : 0;
            for (const Block& b : blocks)
                whole += heightOf(b.before) + heightOf(b.details);
            // When the section fits on one page, a single break before it is enough, and the
            // checks per row below find room. A longer section starts where it is and is kept
            // together row by row.
            if (whole <= pageRoom + 1e-6)
                ensureRoom(whole);
        }
        for (size_t i = 0; i < blocks.size(); ++i) {
            const Block& b = blocks[i];
            double need = 0;
            if (s.keepTogether) {
                // Else each row whole, the footer with the last one.
                need = heightOf(b.before) + heightOf(b.details)
                    + (footer && i + 1 == blocks.size() ? heightOf(*footer) : 0);
                // A row taller than a page cannot be kept whole. Zero drops the demand and falls
                // back to the weaker rule below, and place then splits the memo bands.
                if (need > pageRoom + 1e-6)
                    need = 0;
            }
            // Headings and group lines stay with the row's first line.
            if (need == 0 && !b.before.empty())
                need = heightOf(b.before) + (b.details.empty() ? 0 : firstSliceHeight(b.details.front()));
            // The break is made before the row's first band. If each band were left to look for
            // room by itself, a heading could stay at the foot of a page with its row on the next.
            if (need > 0)
                ensureRoom(need);
            for (const Prepared& p : b.before)
                place(p);
            for (const Prepared& p : b.details)
                place(p);
        }
        if (footer)
            place(*footer);
    }

    const Report& m_report;
    const QFont m_font;
    const QFont m_boldFont;
    Layout m_out;
    double m_top = 0;
    double m_bottom = 0;
    double m_y = 0;
    bool m_fresh = true;
};

} // namespace

// The result holds copies of texts and numbers and no pointers into the report, so the report and
// its tables may go once this returns.
Layout layout(const Report& report)
{
    return Placer(report).run();
}

// Measuring here and painting in the outputs both take their font from this function. A setting
// changed on one side only would draw lines wider or narrower than they were wrapped. Without
// hinting and kerning, widths scale evenly with the resolution.
QFont reportFont(const PageSetup& page, bool bold)
{
    QFont font(page.fontFamily);
    font.setPointSizeF(page.fontPoints);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

double textWidth(const QString& text, const QFont& font)
{
    return toMm(QFontMetricsF(font, &measureDevice()).horizontalAdvance(text));
}

// Needs a least width for each planned one. Planned 30, 50, 20 with least 40, 20, 10 lacks 10 and
// can spare 30 + 10, so the result is 40, 42.5, 17.5 and the total stays 100.
std::vector<double> fitWidths(const std::vector<double>& planned, const std::vector<double>& least)
{
    const double total = std::accumulate(planned.begin(), planned.end(), 0.0);
    const double needed = std::accumulate(least.begin(), least.end(), 0.0);
    std::vector<double> out(planned.size());
    // Least widths of 90 and 30 against a planned total of 100 become 75 and 25.
    if (needed >= total) {
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = needed > 0 ? least[i] * total / needed : planned[i];
        return out;
    }
    double missing = 0, spare = 0;
    for (size_t i = 0; i < planned.size(); ++i) {
        missing += std::max(0.0, least[i] - planned[i]);
        spare += std::max(0.0, planned[i] - least[i]);
    }
    // Here the least widths take less than the total, so spare is greater than missing: the
    // division is never by zero, and no column falls below its least width.
    for (size_t i = 0; i < planned.size(); ++i)
        out[i] = least[i] >= planned[i] ? least[i] : planned[i] - (planned[i] - least[i]) * missing / spare;
    return out;
}

QStringList wrapText(const QString& text, double width, const QFont& font)
{
    const QFontMetricsF metrics(font, &measureDevice());
    const auto fits = [&](const QString& s) { return toMm(metrics.horizontalAdvance(s)) <= width; };
    QStringList out;
    const QStringList paragraphs = QString(text).replace(u"\r\n"_s, u"\n"_s).split(u'\n');
    for (const QString& paragraph : paragraphs) {
        QString line;
        // Empty parts are skipped, so leading and repeated spaces vanish. A paragraph of spaces
        // alone still gives one empty line.
        const QStringList words = paragraph.split(u' ', Qt::SkipEmptyParts);
        for (QString word : words) {
            const QString tried = line.isEmpty() ? word : line + u' ' + word;
            if (fits(tried)) {
                line = tried;
                continue;
            }
            if (!line.isEmpty())
                out.append(line);
            line.clear();
            // A word wider than the line is cut where it stops fitting, at least one character a line.
            while (!fits(word)) {
                qsizetype n = 1;
                while (n < word.size() && fits(word.left(n + 1)))
                    ++n;
                Q_ASSERT(n >= 1 && n <= word.size());
                out.append(word.left(n));
                word.remove(0, n);
            }
            // What is left of a cut word opens the next line, and further words may join it. Seven
            // letters of 4 mm in a width of 10 mm are cut 2, 2, 2, and the last one goes on here.
            line = word;
        }
        out.append(line);
    }
    // Line ends at the close of a text would make the band taller for nothing. One line always
    // remains, even for an empty text.
    while (out.size() > 1 && out.last().isEmpty())
        out.removeLast();
    return out;
}

// The pointers lead into this layout's own pages, so they hold only while the layout lives and its
// runs are not changed.
std::vector<std::vector<const Run*>> Layout::printedLines() const
{
    std::vector<std::vector<const Run*>> out;
    for (const Page& page : pages) {
        // Tops are compared in hundredths of a millimetre, so 12.341 and 12.344 fall on one line
        // despite rounding. The map's order runs down the page.
        std::map<long long, std::vector<const Run*>> byTop;
        for (const Run& run : page.runs)
            byTop[std::llround(run.rect.top() * 100)].push_back(&run);
        for (auto& [top, runs] : byTop) {
            // Being stable, the sort leaves runs with the same left edge in the order they were
            // placed.
            std::stable_sort(runs.begin(), runs.end(),
                [](const Run* a, const Run* b) { return a->rect.left() < b->rect.left(); });
            out.push_back(std::move(runs));
        }
    }
    return out;
}

QStringList Layout::texts() const
{
    QStringList out;
    for (const auto& line : printedLines()) {
        for (const Run* run : line)
            out.append(run->text);
    }
    return out;
}

} // namespace reports
