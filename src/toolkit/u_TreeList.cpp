/*
 * Shows a table of parents and children as a tree. setRows turns the table into nodes, makes the
 * items from them and selects the former row again by its id. Each item carries the index of its
 * node, which is how currentNode and showId get from one to the other; an index is valid only
 * until the next setRows.
 */
#include "toolkit/u_TreeList.h"

#include "platform/DataSet.h"

using namespace Qt::StringLiterals;

using registers::TTreeRows;

namespace {
constexpr int NodeRole = Qt::UserRole + 1;
}

TTreeList::TTreeList(QWidget* parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    connect(this, &QTreeWidget::currentItemChanged, this, &TTreeList::currentNodeChanged);
}

void TTreeList::setRows(const platform::DataSet& table, const registers::TreeShape& shape)
{
    // The id is copied before the old nodes go, since the same row may have another index in the
    // new table.
    const QVariant current = currentNode() >= 0 ? m_rows->nodes()[size_t(currentNode())].id : QVariant();
    const QSignalBlocker quiet(this);
    clear();
    m_rows.emplace(table, shape);
    const bool hasState = table.columnIndex(u"STATE"_s) >= 0;
    // Items are built parent before child, in the tree's order.
    std::vector<QTreeWidgetItem*> items(m_rows->nodes().size(), nullptr);
    // A stack filled in reverse keeps the order: with roots A and B, and A having children a1 and
    // a2, the items are made as A, a1, a2, B. A child is pushed only once its parent's item
    // exists, so the parent lookup below never finds null.
    std::vector<int> todo(m_rows->roots().rbegin(), m_rows->roots().rend());
    while (!todo.empty()) {
        const int n = todo.back();
        todo.pop_back();
        const TTreeRows::Node& node = m_rows->nodes()[size_t(n)];
        auto* const item
            = node.parent < 0 ? new QTreeWidgetItem(this) : new QTreeWidgetItem(items[size_t(node.parent)]);
        item->setText(0, node.text);
        item->setData(0, NodeRole, n);
        if (m_icon)
            item->setIcon(0, m_icon(node));
        if (hasState && table.value(node.row, u"STATE"_s).toString() == QLatin1String("N"))
            item->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
        items[size_t(n)] = item;
        todo.insert(todo.end(), node.children.rbegin(), node.children.rend());
    }
    for (int root : m_rows->roots())
        items[size_t(root)]->setExpanded(true);
    if (current.isValid())
        showId(current);
    emit currentNodeChanged();
}

const TTreeRows& TTreeList::rows() const
{
    // Gives callers something valid to refer to before the first setRows.
    static const platform::DataSet none;
    static const TTreeRows empty(none, {});
    return m_rows ? *m_rows : empty;
}

int TTreeList::currentNode() const
{
    const QTreeWidgetItem* item = currentItem();
    return item && m_rows ? item->data(0, NodeRole).toInt() : -1;
}

bool TTreeList::showId(const QVariant& id)
{
    const int n = m_rows ? m_rows->find(id) : -1;
    if (n < 0)
        return false;
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if ((*it)->data(0, NodeRole).toInt() == n) {
            // The branches above the item are opened so that the selected row can be seen. An
            // unknown id leaves the selection as it was.
            for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
                p->setExpanded(true);
            setCurrentItem(*it);
            return true;
        }
    return false;
}
