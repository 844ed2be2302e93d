#include "platform/widgets/SheetView.h"

#include "platform/FormatSettings.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

constexpr int kFixedRowHeight = 22;

// The margin the style leaves either side of an item's text.
int sheetTextMargin(const QWidget* widget)
{
    const QStyle* const style = widget ? widget->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}

bool hasBlank(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// Draws a sheet's cell: the frame rule of the reports (non-empty cells get a thin black border),
// and a cell kept whole on one line, or as the overflow mark where its column is too narrow.
class SheetCellDelegate : public QStyledItemDelegate {
public:
    SheetCellDelegate(const SheetModel& model, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (index.data(Qt::DisplayRole).toString().isEmpty())
            return;
        painter->save();
        painter->setPen(QPen(Qt::black, 1));
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem shown = option;
        initStyleOption(&shown, index);
        const QString whole = index.data(Qt::DisplayRole).toString();
        if (whole.trimmed().isEmpty() || shownWhole(shown, whole))
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPos(), whole, view);
        return true;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!m_model.keptWhole(index.row() + 1, index.column() + 1))
            return;
        option->features &= ~QStyleOptionViewItem::WrapText;
        const QFontMetricsF metrics(option->font);
        const qreal room = textRoom(*option);
        if (metrics.horizontalAdvance(option->text) > room)
            option->text = QString(std::max(1, int(room / metrics.horizontalAdvance(u'#'))), u'#');
    }

private:
    static int textRoom(const QStyleOptionViewItem& option)
    {
        return option.rect.width() - 2 * sheetTextMargin(option.widget);
    }

    // The text drawn is the whole one: not the overflow mark, and within the cell on its lines.
    static bool shownWhole(const QStyleOptionViewItem& shown, const QString& whole)
    {
        if (shown.text != whole)
            return false;
        const int room = textRoom(shown);
        const int flags
            = shown.features & QStyleOptionViewItem::WrapText ? Qt::TextWordWrap : Qt::TextSingleLine;
        const QRect needed = shown.fontMetrics.boundingRect(QRect(0, 0, room, 1 << 20), flags, whole);
        return needed.width() <= room && needed.height() <= shown.rect.height();
    }

    const SheetModel& m_model;
};

// Text widths in one font. A word of Latin letters and digits is taken as the sum of their
// advances (kerning narrows such words, if anything, and a pixel is added for rounding), so that a
// long column of project numbers costs no shaping; other words are measured whole.
class SheetWordWidths {
public:
    explicit SheetWordWidths(const QFont& font)
        : m_metrics(font)
        , m_widestCharacter(m_metrics.maxWidth())
    {
        m_advances.fill(-1);
    }

    // The widest run of characters between blanks.
    qreal widestWord(const QString& text)
    {
        qreal widest = 0;
        qreal word = 0;
        bool simple = true;
        qsizetype start = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i].isSpace()) {
                if (!simple)
                    word = m_metrics.horizontalAdvance(text.mid(start, i - start));
                widest = std::max(widest, word);
                word = 0;
                simple = true;
                start = i + 1;
                continue;
            }
            const char16_t u = text[i].unicode();
            if (!simple || u >= m_advances.size() || QChar::category(u) == QChar::Mark_NonSpacing) {
                simple = false;
                continue;
            }
            qreal& advance = m_advances[u];
            if (advance < 0)
                advance = m_metrics.horizontalAdvance(QChar(u));
            word += advance;
        }
        return widest;
    }
    // No word of the text can be wider.
    qreal bound(const QString& text) const { return qreal(text.size()) * m_widestCharacter; }
    qreal width(const QString& text) const { return m_metrics.horizontalAdvance(text); }
    // The height of the text wrapped at its blanks into lines of the width.
    qreal wrappedHeight(const QString& text, int width) const
    {
        return m_metrics.boundingRect(QRectF(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height();
    }

private:
    QFontMetricsF m_metrics;
    qreal m_widestCharacter;
    std::array<qreal, 0x250> m_advances {}; // Latin scripts, by code
};

} // namespace

SheetModel::SheetModel(const Sheet& sheet, QObject* parent)
    : QAbstractTableModel(parent)
    , m_sheet(sheet)
{
}

int SheetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : std::max(m_sheet.rowCount() - 1, 0);
}

int SheetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : std::max(m_sheet.columnCount() - 1, 0);
}

QVariant SheetModel::data(const QModelIndex& index, int role) const
{
    const int r = index.row() + 1;
    const int c = index.column() + 1;
    switch (role) {
    case Qt::DisplayRole: {
        // Two decimals in the format settings in force (the server's), as money when asked.
        const FormatSettings& fs = FormatSettings::current();
        const SheetCell& cell = m_sheet.cell(r, c);
        const bool number = cell.kind == SheetCell::Number
            || (cell.kind == SheetCell::Formula && !m_sheet.isError(r, c)
                && !m_sheet.displayText(r, c).isEmpty());
        if (m_money && number)
            return fs.moneyToText(m_sheet.value(r, c), 2);
        return m_sheet.displayText(r, c, fs.decimalSeparator);
    }
    case Qt::TextAlignmentRole:
        switch (m_sheet.style(r, c).align) {
        case SheetStyle::Left:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        case SheetStyle::Center:
            return int(Qt::AlignCenter);
        case SheetStyle::Right:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        case SheetStyle::Default:
            break;
        }
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (const SheetColour brush = m_sheet.style(r, c).brush)
            return QColor::fromRgba(brush);
        return {};
    case Qt::FontRole:
        if (const SheetStyle& s = m_sheet.style(r, c); s.bold || s.italic) {
            QFont font;
            font.setBold(s.bold);
            font.setItalic(s.italic);
            return font;
        }
        return {};
    default:
        return {};
    }
}

QVariant SheetModel::headerData(int, Qt::Orientation, int role) const
{
    return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
}

void SheetModel::reload()
{
    beginResetModel();
    m_firstNumberRow = m_sheet.rowCount();
    for (int r = 1; r < m_sheet.rowCount() && m_firstNumberRow == m_sheet.rowCount(); ++r)
        for (int c = 1; c < m_sheet.columnCount(); ++c)
            if (const SheetCell::Kind kind = m_sheet.cell(r, c).kind;
                kind == SheetCell::Number || kind == SheetCell::Formula) {
                m_firstNumberRow = r;
                break;
            }
    endResetModel();
}

bool SheetModel::keptWhole(int row, int column) const
{
    const SheetCell& cell = m_sheet.cell(row, column);
    switch (cell.kind) {
    case SheetCell::Number:
        return true;
    case SheetCell::Formula:
        return !m_sheet.isError(row, column);
    case SheetCell::Text:
        return row >= m_firstNumberRow && !hasBlank(cell.text);
    case SheetCell::Empty:
        break;
    }
    return false;
}

SheetView::SheetView(const Sheet& sheet, QWidget* parent)
    : QTableView(parent)
    , m_sheet(sheet)
    , m_model(new SheetModel(sheet, this))
{
    setModel(m_model);
    setItemDelegate(new SheetCellDelegate(*m_model, this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(true);
    horizontalHeader()->setFixedHeight(kFixedRowHeight);
    QFont bold = horizontalHeader()->font();
    bold.setBold(true);
    horizontalHeader()->setFont(bold);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The sheet's own heights win, down to the thin spacer rows of the year pivots.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setFixedWidth(Sheet::kDefaultColumnWidth / 3);
    // Sections start at the sheet's own defaults, so a refresh sizes only the rows and columns
    // that differ: sizing one section costs in the number of sections of its header.
    horizontalHeader()->setDefaultSectionSize(Sheet::kDefaultColumnWidth);
    verticalHeader()->setDefaultSectionSize(Sheet::kDefaultRowHeight);
    refresh();
}

void SheetView::setMoney(bool money)
{
    m_model->setMoney(money);
    refresh();
}

void SheetView::refresh()
{
    clearSpans();
    m_model->reload();
    fitToTexts();
    for (const SheetMerge& m : m_sheet.merges())
        if (m.row >= 1 && m.column >= 1)
            setSpan(m.row - 1, m.column - 1, m.rows, m.columns);
}

void SheetView::fitToTexts()
{
    const int rows = m_sheet.rowCount();
    const int columns = m_sheet.columnCount();
    // The text's margins and the grid line, and a pixel for rounding.
    const int padding = 2 * sheetTextMargin(this) + 2;
    std::vector<int> widths(size_t(std::max(columns, 0)));
    std::vector<int> heights(size_t(std::max(rows, 0)));
    for (int c = 1; c < columns; ++c)
        widths[size_t(c)] = m_sheet.columnWidth(c);
    for (int r = 1; r < rows; ++r)
        heights[size_t(r)] = m_sheet.rowHeight(r);

    std::array<std::optional<SheetWordWidths>, 4> fonts;
    const auto measure = [&](const SheetStyle& s) -> SheetWordWidths& {
        std::optional<SheetWordWidths>& f = fonts[size_t(s.bold) + 2 * size_t(s.italic)];
        if (!f) {
            QFont shown = font();
            shown.setBold(s.bold);
            shown.setItalic(s.italic);
            f.emplace(shown);
        }
        return *f;
    };
    const auto text = [&](int r, int c) { return m_model->index(r - 1, c - 1).data().toString(); };
    // What the cell's content needs across: a number its whole text, a text its widest word. A
    // hidden column (width 0) stays hidden.
    const auto across = [&](int r, int c) -> qreal {
        const SheetCell& cell = m_sheet.cell(r, c);
        SheetWordWidths& w = measure(m_sheet.style(r, c));
        return m_model->keptWhole(r, c) && cell.kind != SheetCell::Text ? w.width(text(r, c))
                                                                        : w.widestWord(text(r, c));
    };

    // Of like digits the longest number is the widest: per column and font, the rows of its
    // lowest and its highest number are measured.
    struct Extremes {
        int low = 0, high = 0;
    };
    std::vector<std::array<Extremes, 4>> numbers(widths.size());
    std::vector<bool> merged(heights.size());
    for (const SheetMerge& m : m_sheet.merges())
        for (int r = std::max(m.row, 1); r < std::min(m.row + m.rows, rows); ++r)
            merged[size_t(r)] = true;
    struct Heading {
        int row, column, rows, columns;
    };
    std::vector<Heading> headings;
    std::vector<const SheetMerge*> spanning;
    const int firstNumberRow = m_model->firstNumberRow();
    for (int r = 1; r < rows; ++r) {
        for (int c = 1; c < columns; ++c) {
            const SheetCell& cell = m_sheet.cell(r, c);
            if (cell.kind == SheetCell::Empty || widths[size_t(c)] == 0)
                continue;
            int spannedRows = 1;
            if (merged[size_t(r)]) {
                if (const SheetMerge* m = m_sheet.mergeAt(r, c)) {
                    if (m->row != r || m->column != c)
                        continue;
                    if (m->columns > 1) {
                        spanning.push_back(m);
                        continue;
                    }
                    spannedRows = m->rows;
                }
            }
            const SheetStyle& style = m_sheet.style(r, c);
            if ((cell.kind == SheetCell::Number || cell.kind == SheetCell::Formula)
                && !m_sheet.isError(r, c)) {
                Extremes& e = numbers[size_t(c)][size_t(style.bold) + 2 * size_t(style.italic)];
                const double value = m_sheet.value(r, c);
                if (e.low == 0 || value < m_sheet.value(e.low, c))
                    e.low = r;
                if (e.high == 0 || value > m_sheet.value(e.high, c))
                    e.high = r;
                continue;
            }
            if (r < firstNumberRow && hasBlank(cell.text))
                headings.push_back({ r, c, spannedRows, 1 });
            SheetWordWidths& w = measure(style);
            if (cell.kind == SheetCell::Text && w.bound(cell.text) + padding <= widths[size_t(c)])
                continue;
            widths[size_t(c)] = std::max(widths[size_t(c)], int(std::ceil(across(r, c))) + padding);
        }
    }
    for (int c = 1; c < columns; ++c)
        for (const Extremes& e : numbers[size_t(c)])
            for (const int r : { e.low, e.high })
                if (r > 0)
                    widths[size_t(c)] = std::max(widths[size_t(c)], int(std::ceil(across(r, c))) + padding);

    // A merged cell widens the last shown column of its span.
    const auto spanWidth = [&](int first, int count) {
        int sum = 0;
        for (int c = first; c < std::min(first + count, columns); ++c)
            sum += widths[size_t(c)];
        return sum;
    };
    for (const SheetMerge* m : spanning) {
        const int shown = spanWidth(m->column, m->columns);
        const int needed = int(std::ceil(across(m->row, m->column))) + padding;
        int last = std::min(m->column + m->columns, columns) - 1;
        while (last > m->column && widths[size_t(last)] == 0)
            --last;
        if (needed > shown && widths[size_t(last)] > 0)
            widths[size_t(last)] += needed - shown;
        if (m->row < firstNumberRow && hasBlank(m_sheet.cell(m->row, m->column).text))
            headings.push_back({ m->row, m->column, m->rows, m->columns });
    }

    // A heading wraps at its blanks; its last row grows until the lines fit.
    for (const Heading& h : headings) {
        const int lastRow = std::min(h.row + h.rows, rows) - 1;
        int shown = 0;
        for (int r = h.row; r <= lastRow; ++r)
            shown += heights[size_t(r)];
        const int room = spanWidth(h.column, h.columns) - padding;
        const int needed
            = int(std::ceil(
                  measure(m_sheet.style(h.row, h.column)).wrappedHeight(text(h.row, h.column), room)))
            + 2;
        if (needed > shown && heights[size_t(lastRow)] > 0)
            heights[size_t(lastRow)] += needed - shown;
    }

    // Only the sections whose size differs: the headers keep their sizes over a reset, and new
    // sections start at the sheet's defaults.
    for (int c = 1; c < columns; ++c)
        if (columnWidth(c - 1) != widths[size_t(c)])
            setColumnWidth(c - 1, widths[size_t(c)]);
    for (int r = 1; r < rows; ++r)
        if (rowHeight(r - 1) != heights[size_t(r)])
            setRowHeight(r - 1, heights[size_t(r)]);
}

} // namespace platform
