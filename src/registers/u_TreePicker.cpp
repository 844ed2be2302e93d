/*
 * Shows the rows of a table as a tree in a modal dialog and hands back the row the user picks.
 * TTreeRows works out the nodes, the constructor makes one item per node, and each item carries
 * its node's index, through which the other methods get back to the data. UpdateControls and pick
 * apply the same m_selectable test, so the button and a double click agree. treePick wraps the
 * dialog into a function that fills an id column and a text column of a caller's row.
 */
#include "registers/u_TreePicker.h"

#include "platform/DataSet.h"
#include "registers/u_RegisterDecl.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using registers::TTreeRows;

namespace {

// Item data under this role holds the index into m_rows.nodes(), not the record's id.
constexpr int NodeRole = Qt::UserRole + 1;

// The rule used when the caller passes no Selectable. A table without a STATE column counts as
// wholly active, and a node at depth 0 is refused even when its state is "A".
bool activeNonRoot(const platform::DataSet& table, const TTreeRows::Node& node)
{
    const bool active = table.columnIndex(u"STATE"_s) < 0
        || table.value(node.row, u"STATE"_s).toString() == QLatin1String("A");
    return active && node.depth > 0;
}

} // namespace

TTreePicker::TTreePicker(
    const platform::DataSet& table, const registers::TreeShape& shape, QWidget* owner, Selectable selectable)
    : QDialog(owner)
    , m_table(table)
    , m_rows(table, shape)
    , m_selectable(selectable ? std::move(selectable) : Selectable(&activeNonRoot))
    , m_tree(new QTreeWidget(this))
    , m_btnOk(new QPushButton(u"Vybrat"_s, this))
{
    setObjectName(u"dlgTreePicker"_s);
    m_tree->setObjectName(u"tvTree"_s);
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_btnOk->setObjectName(u"btnOk"_s);
    m_btnOk->setDefault(true);
    auto* const cancel = new QPushButton(u"&Zpět"_s, this);
    cancel->setObjectName(u"btnStorno"_s);

    // Items are built parent before child, in the tree's order.
    std::vector<QTreeWidgetItem*> items(m_rows.nodes().size(), nullptr);
    // The vector serves as a stack, so roots and children go in reversed to come out in order.
    // With roots 0 and 5, and 1 and 2 under 0, it starts as {5, 0}; 0 is popped, 2 and 1 are
    // pushed, and the items appear as 0, 1, 2, 5.
    std::vector<int> todo(m_rows.roots().rbegin(), m_rows.roots().rend());
    while (!todo.empty()) {
        const int n = todo.back();
        todo.pop_back();
        const TTreeRows::Node& node = m_rows.nodes()[size_t(n)];
        // A child enters the stack only when its parent is popped, so the parent's item already
        // exists here.
        auto* const item
            = node.parent < 0 ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(items[size_t(node.parent)]);
        item->setText(0, node.text);
        item->setData(0, NodeRole, n);
        // Grey text is only a hint; whether such a node can be picked is left to m_selectable.
        if (table.columnIndex(u"STATE"_s) >= 0
            && table.value(node.row, u"STATE"_s).toString() == QLatin1String("N"))
            item->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
        items[size_t(n)] = item;
        todo.insert(todo.end(), node.children.rbegin(), node.children.rend());
    }
    for (int root : m_rows.roots())
        items[size_t(root)]->setExpanded(true);

    connect(m_tree, &QTreeWidget::currentItemChanged, this, &TTreePicker::UpdateControls);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &TTreePicker::pick);
    connect(m_btnOk, &QPushButton::clicked, this, &TTreePicker::pick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* const buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOk);
    buttons->addWidget(cancel);
    auto* const layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);
    resize(420, 520);
    m_tree->setFocus();
    // The signals were connected after the tree was filled, so the button's first state has to be
    // set by hand.
    UpdateControls();
}

int TTreePicker::currentNode() const
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    return item ? item->data(0, NodeRole).toInt() : -1;
}

// Returns false and leaves the current item alone when the id has no node. Otherwise the ancestors
// are expanded first, so that the chosen item is not hidden in a closed branch.
bool TTreePicker::showId(const QVariant& id)
{
    const int n = m_rows.find(id);
    if (n < 0)
        return false;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, NodeRole).toInt() == n) {
            for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
                p->setExpanded(true);
            m_tree->setCurrentItem(*it);
            return true;
        }
    return false;
}

void TTreePicker::UpdateControls()
{
    const int n = currentNode();
    m_btnOk->setEnabled(n >= 0 && m_selectable(m_table, m_rows.nodes()[size_t(n)]));
}

void TTreePicker::pick()
{
    // A double click gets here whatever the button's state, so the test is repeated before
    // anything is stored.
    UpdateControls();
    if (!m_btnOk->isEnabled())
        return;
    const TTreeRows::Node& node = m_rows.nodes()[size_t(currentNode())];
    m_selected = node.id;
    m_selectedRow = node.row;
    accept();
}

namespace {
TTreePicker::Runner& runner()
{
    static TTreePicker::Runner r;
    return r;
}
} // namespace

void TTreePicker::setRunner(Runner r)
{
    runner() = std::move(r);
}

int TTreePicker::run(TTreePicker& picker)
{
    // An empty runner means the ordinary exec. A runner that is set replaces it and has to return
    // a dialog code, because treePick compares the result with QDialog::Accepted.
    return runner() ? runner()(picker) : picker.exec();
}

std::function<bool(platform::DataSet& row, QWidget* dialog)> registers::treePick(QString table,
    TreeShape shape, QString idColumn, QString textColumn, QString valueColumn,
    TTreePicker::Selectable selectable)
{
    // The closure copies its parameters and so can outlive this call, while the table is looked up
    // afresh at each run.
    return [=](platform::DataSet& row, QWidget* dialog) {
        const platform::DataSet* source = lookupTable(table);
        if (!source)
            return false;
        TTreePicker picker(*source, shape, dialog, selectable);
        picker.setWindowTitle(dialog ? dialog->windowTitle() : QString());
        // Open on the current value: the node whose value column holds it.
        const QVariant current = row.value(idColumn);
        // The row stores a value from valueColumn, but showId expects a node id, so the first node
        // whose row holds that value translates one into the other. Without a match no node is
        // preselected.
        for (const TTreeRows::Node& node : picker.rows().nodes())
            if (source->value(node.row, valueColumn) == current) {
                picker.showId(node.id);
                break;
            }
        // On cancel the caller's row is left untouched.
        if (TTreePicker::run(picker) != QDialog::Accepted || picker.selectedRow() < 0)
            return false;
        // Both columns come from the same source row, so the stored id and the text shown for it
        // stay in step.
        row.setValue(idColumn, source->value(picker.selectedRow(), valueColumn));
        row.setValue(textColumn, source->value(picker.selectedRow(), shape.text));
        return true;
    };
}
