#include "platform/widgets/SheetView.h"

#include "platform/FormatSettings.h"

#include <QFont>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

constexpr int kFixedRowHeight = 22;

// The frame rule of the reports: non-empty cells get a thin black border.
class FrameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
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
    endResetModel();
}

SheetView::SheetView(const Sheet& sheet, QWidget* parent)
    : QTableView(parent)
    , m_sheet(sheet)
    , m_model(new SheetModel(sheet, this))
{
    setModel(m_model);
    setItemDelegate(new FrameDelegate(this));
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
    m_model->reload();
}

void SheetView::refresh()
{
    clearSpans();
    m_model->reload();
    // Only the sections whose size differs: the headers keep their sizes over a reset, and new
    // sections start at the sheet's defaults.
    for (int c = 1; c < m_sheet.columnCount(); ++c)
        if (const int width = m_sheet.columnWidth(c); columnWidth(c - 1) != width)
            setColumnWidth(c - 1, width);
    for (int r = 1; r < m_sheet.rowCount(); ++r)
        if (const int height = m_sheet.rowHeight(r); rowHeight(r - 1) != height)
            setRowHeight(r - 1, height);
    for (const SheetMerge& m : m_sheet.merges())
        if (m.row >= 1 && m.column >= 1)
            setSpan(m.row - 1, m.column - 1, m.rows, m.columns);
}

} // namespace platform
