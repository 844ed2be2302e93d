#include "lists/u_XLSCellFormats.h"

#include "platform/DateTime.h"

#include <xlsxwriter.h>

using platform::ColumnType;

namespace {

constexpr lxw_color_t kSilver = 0xC0C0C0;

QString quoted(QString literal)
{
    literal.remove(u'"');
    return literal.isEmpty() ? QString() : u'"' + literal + u'"';
}

} // namespace

QString excelNumberFormat(const QString& pattern)
{
    const platform::NumberPattern parts = platform::splitNumberPattern(pattern);
    if (parts.core.isEmpty())
        return QStringLiteral("General");
    return quoted(parts.prefix) + parts.core + quoted(parts.suffix);
}

TXLSCellFormats::TXLSCellFormats(lxw_workbook* book, const platform::DataSet& table)
    : m_book(book)
    , m_table(table)
{
    m_title = bordered(QString());
    format_set_bg_color(m_title, kSilver);
    format_set_pattern(m_title, LXW_PATTERN_SOLID);
    m_dateTime = bordered(QStringLiteral("dd.mm.yyyy hh:mm:ss"));
    for (int c = 0; c < table.columnCount(); ++c) {
        const platform::Column& col = table.column(c);
        if (!col.visible)
            continue;
        m_visible.push_back(c);
        Column out{ Kind::Text, nullptr };
        if (col.lookup) {
            out.format = bordered(QString());
        } else if (col.isNumeric()) {
            out.kind = Kind::Number;
            QString fmt = col.displayFormat;
            if (fmt.isEmpty() && col.type == ColumnType::Money)
                fmt = QStringLiteral("#,##0.00");
            if (fmt.isEmpty() && col.type != ColumnType::Float)
                fmt = QStringLiteral("0");
            out.format = bordered(fmt.isEmpty() ? QString() : excelNumberFormat(fmt));
        } else if (col.type == ColumnType::DateTime && col.displayFormat.isEmpty()) {
            out.kind = Kind::Date;
            out.format = bordered(QStringLiteral("dd.mm.yyyy"));
        } else {
            out.format = bordered(QString());
        }
        m_columns.push_back(out);
    }
}

lxw_format* TXLSCellFormats::bordered(const QString& numberFormat) const
{
    lxw_format* f = workbook_add_format(m_book);
    format_set_border(f, LXW_BORDER_THIN);
    format_set_border_color(f, LXW_COLOR_BLACK);
    if (!numberFormat.isEmpty())
        format_set_num_format(f, numberFormat.toUtf8().constData());
    return f;
}

TXLSCellFormats::Cell TXLSCellFormats::cell(int row, int column) const
{
    const Column& col = m_columns[size_t(column)];
    const int source = m_visible[size_t(column)];
    Cell out;
    out.format = col.format;
    if (col.kind == Kind::Text) {
        out.text = m_table.displayText(row, source);
        out.kind = out.text.isEmpty() ? Cell::Blank : Cell::Text;
        return out;
    }
    const QVariant v = m_table.value(row, source);
    if (!v.isValid())
        return out;
    out.kind = Cell::Number;
    if (col.kind == Kind::Number) {
        out.number = v.toDouble();
        return out;
    }
    const platform::DateTime dt = v.value<platform::DateTime>();
    out.number = dt.toDays(); // the spreadsheet counts days from the same 1899-12-30
    if (dt.time() != QTime(0, 0))
        out.format = m_dateTime;
    return out;
}
