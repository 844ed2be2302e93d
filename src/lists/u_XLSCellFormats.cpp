/*
 * Decides for each visible column of a table which kind of value its sheet cells hold and which
 * workbook format they carry. The constructor walks the columns once and fills two parallel
 * vectors, the source column indexes and the kinds with their formats; cell() later reads both at
 * the same place. Number formats come from bordered(), which hands out one shared format per
 * pattern.
 */
#include "lists/u_XLSCellFormats.h"

#include "platform/DateTime.h"
#include "platform/XlsxFunctions.h"

using namespace Qt::StringLiterals;

using platform::ColumnType;

namespace {

constexpr lxw_color_t kSilver = 0xC0C0C0;

QString quoted(QString literal)
{
    // A quote inside the literal would end the quoted section early, so quotes are dropped first.
    literal.remove(u'"');
    return literal.isEmpty() ? QString() : u'"' + literal + u'"';
}

} // namespace

QString excelNumberFormat(const QString& pattern)
{
    const platform::NumberPattern parts = platform::splitNumberPattern(pattern);
    if (parts.core.isEmpty())
        return u"General"_s;
    // Core #,##0.00 with suffix Kč gives #,##0.00"Kč"; an empty prefix or suffix adds nothing.
    return quoted(parts.prefix) + parts.core + quoted(parts.suffix);
}

TXLSCellFormats::TXLSCellFormats(lxw_workbook* book, const platform::DataSet& table)
    : m_book(book)
    , m_table(table)
{
    const XlsxFunctions& lxw = platform::xlsxFunctions();
    m_title = lxw.workbook_add_format(m_book);
    lxw.format_set_border(m_title, LXW_BORDER_THIN);
    lxw.format_set_border_color(m_title, LXW_COLOR_BLACK);
    lxw.format_set_bg_color(m_title, kSilver);
    lxw.format_set_pattern(m_title, LXW_PATTERN_SOLID);
    m_dateTime = bordered(u"dd.mm.yyyy hh:mm:ss"_s);
    for (int c = 0; c < table.columnCount(); ++c) {
        const platform::Column& col = table.column(c);
        if (!col.visible)
            continue;
        // Pushed together with m_columns below, once per visible column, so one index fits both
        // vectors.
        m_visible.push_back(c);
        Column out { Kind::Text, nullptr };
        if (col.lookup) {
            out.format = bordered(QString());
        } else if (col.isNumeric()) {
            out.kind = col.type == ColumnType::Money ? Kind::Money : Kind::Number;
            QString fmt = col.displayFormat;
            if (fmt.isEmpty() && col.type == ColumnType::Money)
                fmt = u"#,##0.00"_s;
            // Float without a pattern keeps the empty string and so the sheet's general look.
            if (fmt.isEmpty() && col.type != ColumnType::Float)
                fmt = u"0"_s;
            out.format = bordered(fmt.isEmpty() ? QString() : excelNumberFormat(fmt));
        } else if (col.type == ColumnType::DateTime && col.displayFormat.isEmpty()) {
            out.kind = Kind::Date;
            out.format = bordered(u"dd.mm.yyyy"_s);
        } else {
            // A date column with its own display format ends here as Text: the sheet gets the
            // shown string, not a date value.
            out.kind = col.type == ColumnType::Text ? Kind::PlainText : Kind::Text;
            out.format = bordered(QString());
        }
        m_columns.push_back(out);
    }
}

lxw_format* TXLSCellFormats::bordered(const QString& numberFormat) const
{
    // value() gives null for a pattern not made yet.
    if (lxw_format* known = m_bordered.value(numberFormat))
        return known;
    const XlsxFunctions& lxw = platform::xlsxFunctions();
    lxw_format* f = lxw.workbook_add_format(m_book);
    m_bordered.insert(numberFormat, f);
    lxw.format_set_border(f, LXW_BORDER_THIN);
    lxw.format_set_border_color(f, LXW_COLOR_BLACK);
    if (!numberFormat.isEmpty())
        lxw.format_set_num_format(f, numberFormat.toUtf8().constData());
    return f;
}

TXLSCellFormats::Cell TXLSCellFormats::cell(int row, int column) const
{
    const Column& col = m_columns[size_t(column)];
    const int source = m_visible[size_t(column)];
    Cell out;
    out.format = col.format;
    if (col.kind == Kind::Text || col.kind == Kind::PlainText) {
        out.text = col.kind == Kind::PlainText ? m_table.stored(row, source).toString()
                                               : m_table.displayText(row, source);
        out.kind = out.text.isEmpty() ? Cell::Blank : Cell::Text;
        return out;
    }
    const QVariant& v = m_table.stored(row, source);
    // Still Blank, but with the column's format, so the border is drawn.
    if (!v.isValid())
        return out;
    out.kind = Cell::Number;
    switch (col.kind) {
    case Kind::Money:
        // Money is stored in whole hundredths: 12345 becomes 123.45.
        out.number = double(v.toLongLong()) / 100.0;
        break;
    case Kind::Date: {
        const qint64 ms = v.value<platform::DateTime>().msecs();
        // The grid shows a date of 0 or less empty; so does the sheet.
        if (ms <= 0) {
            out.kind = Cell::Blank;
            break;
        }
        out.number = platform::DateTime::fromMsecs(ms).toDays(); // the spreadsheet counts from 1899-12-30 too
        // 90,000,000 ms leaves 3,600,000 over a whole day, so the time is shown too; a remainder
        // of 0 keeps the plain date.
        if (ms % 86'400'000 != 0)
            out.format = m_dateTime;
        break;
    }
    default:
        out.number = v.toDouble();
    }
    return out;
}
