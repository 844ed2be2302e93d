/*
 * Lets the user choose one node of a tree over a table and hands back the node's id and table row.
 * The current node decides whether OK is enabled, and OK and a double click both end in the same
 * check before the dialog closes. A ready-made callback for button edits builds on this: it opens
 * the picker on the dialog row's value and copies the chosen values into that row.
 */
#include "toolkit/u_TreePicker.h"

#include "platform/DataSet.h"
#include "toolkit/u_DialogParts.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterDecl.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using registers::TTreeRows;

namespace {

// The rule used when the caller gives none. Without a STATE column only the depth decides; with
// one, a node at depth 1 needs state "A", and a node at depth 0 is refused in either case.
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
    , m_selectable(selectable ? std::move(selectable) : Selectable(&activeNonRoot))
    , m_tree(new TTreeList(this))
{
    setObjectName(u"dlgTreePicker"_s);
    m_tree->setObjectName(u"tvTree"_s);
    m_tree->setRows(table, shape);
    auto* const layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    m_btnOk = registers::addDialogButtons(*this, *layout, u"Vybrat"_s).ok;

    // Connected only once the tree is filled and the OK button exists, because UpdateControls
    // dereferences m_btnOk.
    connect(m_tree, &TTreeList::currentNodeChanged, this, &TTreePicker::UpdateControls);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &TTreePicker::pick);
    connect(m_btnOk, &QPushButton::clicked, this, &TTreePicker::pick);
    resize(420, 520);
    m_tree->setFocus();
    UpdateControls();
}

void TTreePicker::UpdateControls()
{
    const int n = m_tree->currentNode();
    m_btnOk->setEnabled(n >= 0 && m_selectable(m_table, rows().nodes()[size_t(n)]));
}

void TTreePicker::pick()
{
    // A double click arrives here for a refused node too, so the rule is asked again and such a
    // node leaves the dialog open.
    UpdateControls();
    if (!m_btnOk->isEnabled())
        return;
    const TTreeRows::Node& node = rows().nodes()[size_t(m_tree->currentNode())];
    m_selected = node.id;
    m_selectedRow = node.row;
    accept();
}

namespace {
TTreePicker::Runner& pickerRunner()
{
    static TTreePicker::Runner r;
    return r;
}
} // namespace

void TTreePicker::setRunner(Runner r)
{
    pickerRunner() = std::move(r);
}

int TTreePicker::run(TTreePicker& picker)
{
    registers::fitTitle(picker);
    return pickerRunner() ? pickerRunner()(picker) : picker.exec();
}

std::function<bool(platform::DataSet& row, QWidget* dialog)> registers::treePick(QString table,
    TreeShape shape, QString idColumn, QString textColumn, QString valueColumn,
    TTreePicker::Selectable selectable)
{
    // Captures copies, since the returned function is called after these parameters are gone.
    return [=](platform::DataSet& row, QWidget* dialog) {
        const platform::DataSet* source = lookupTable(table);
        if (!source)
            return false;
        TTreePicker picker(*source, shape, dialog, selectable);
        picker.setWindowTitle(dialog ? dialog->windowTitle() : QString());
        // Open on the current value: the node whose value column holds it.
        const QVariant current = row.value(idColumn);
        for (const TTreeRows::Node& node : picker.rows().nodes())
            if (source->value(node.row, valueColumn) == current) {
                picker.showId(node.id);
                break;
            }
        // A runner can answer Accepted without a node having been picked; the row then stays as it
        // was.
        if (TTreePicker::run(picker) != QDialog::Accepted || picker.selectedRow() < 0)
            return false;
        row.setValue(idColumn, source->value(picker.selectedRow(), valueColumn));
        row.setValue(textColumn, source->value(picker.selectedRow(), shape.text));
        return true;
    };
}
