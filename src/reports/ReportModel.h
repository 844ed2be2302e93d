#pragma once

#include <QFont>
#include <QLineF>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace platform {
class DataSet;
}

namespace reports {

// One printed field of a band. Positions are millimetres: x from the left margin, y from the
// band's top. The text is `text` followed by the value, when the field has one.
struct Field {
    double x = 0;
    double y = 0;
    double width = 0;
    QString text;
    // The value: a column of the band's row, of the first row of `table` when it is set, or
    // computed by `value` (given the band's row, -1 when its table is empty).
    QString column;
    const platform::DataSet* table = nullptr;
    std::function<QVariant(int row)> value;
    QString format; // a number mask such as ",0 " or "0.00"; empty: the column's own display
    bool sum = false; // the sum of `column` over every row of the section's table
    bool pageNumber = false; // `text` followed by the page's number
    bool bold = false;
    Qt::Alignment align = Qt::AlignLeft;
    bool wrap = false; // a memo: word-wrapped within the width, growing the band downwards
    bool frame = false; // a box around the field, as tall as the band
};

struct Band {
    QString name;
    std::vector<Field> fields;
    double height = 5; // at least; memo fields make it taller
    bool ruleAbove = false; // a line across the page at the band's top
    bool enabled = true;
};

// A list of rows: headings printed before the first row and kept with it on one page, a group
// band printed whenever `groupColumn` changes, the detail bands (a master and its children)
// once per row, and a footer. Without a table, or with `once`, the details print once, for
// the table's first row. An empty table prints its details once with empty values.
struct Section {
    QString name;
    bool enabled = true;
    const platform::DataSet* table = nullptr;
    bool once = false;
    std::vector<Band> headings;
    std::optional<Band> group;
    QString groupColumn;
    std::vector<Band> details;
    std::optional<Band> footer;
    // The section stays on one page where a page holds it; else each row's bands (the headings
    // and the group line with it, the footer with the last row) stay together.
    bool keepTogether = false;
};

struct PageSetup {
    double width = 210; // A4 portrait
    double height = 297;
    double margin = 10;
    QString fontFamily = QString::fromLatin1("DejaVu Sans");
    double fontPoints = 10;
};

// The title band prints once at the top of the first page, the page footer at the bottom of
// every page.
struct Report {
    QString title;
    PageSetup page;
    Band titleBand;
    Band pageFooter;
    std::vector<Section> sections;
};

// A positioned piece of text on a page, in millimetres from the page's top left corner.
struct Run {
    QRectF rect;
    QString text;
    bool bold = false;
    Qt::Alignment align = Qt::AlignLeft;
    bool frame = false;
    std::optional<double> number; // the value when the text shows a number
};

struct Page {
    std::vector<Run> runs;
    std::vector<QLineF> lines;
};

struct Layout {
    QString title;
    PageSetup page;
    double lineHeight = 0;
    std::vector<Page> pages;

    // The printed lines in reading order: every page's runs grouped by their top, left to right.
    std::vector<std::vector<const Run*>> printedLines() const;
    // The texts of every run in reading order (for finding things in tests and exports).
    QStringList texts() const;
};

// The one layout every output paints or writes. A memo longer than a page splits over pages.
Layout layout(const Report& report);

// The room a field leaves between its edges and its text on either side, in millimetres.
constexpr double kTextInset = 0.5;

// The report's font at a size in points.
QFont reportFont(const PageSetup& page, bool bold);
// The width in millimetres that a text takes in a font, measured as the layout measures it.
double textWidth(const QString& text, const QFont& font);
// The widths of columns side by side: the planned ones, each widened to its least width where it
// is narrower, the room taken from the columns that have some to spare, in proportion to what they
// spare. When the least widths take more than the planned whole, they share it in proportion.
std::vector<double> fitWidths(const std::vector<double>& planned, const std::vector<double>& least);
// Greedy word wrap of a text into lines no wider than `width` millimetres; explicit line ends
// are kept, and a word wider than the width is broken between characters.
QStringList wrapText(const QString& text, double width, const QFont& font);

} // namespace reports
