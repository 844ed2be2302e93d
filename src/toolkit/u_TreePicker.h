#pragma once

#include "toolkit/u_TreeList.h"

#include <QDialog>
#include <functional>

class QPushButton;

// A picker over a tree of a table's rows: the user chooses one node, which the rule must admit
// (by default an active row that is not a root). Closes with OK on "Vybrat" or a double click.
class TTreePicker : public QDialog {
    Q_OBJECT
public:
    // May the node (of `rows()`) be chosen.
    using Selectable
        = std::function<bool(const platform::DataSet& table, const registers::TTreeRows::Node& node)>;

    TTreePicker(const platform::DataSet& table, const registers::TreeShape& shape, QWidget* owner,
        Selectable selectable = {});

    const registers::TTreeRows& rows() const { return m_tree->rows(); }
    TTreeList* tree() const { return m_tree; }
    // Selects the node of an id, expanding its parents; false when there is none.
    bool showId(const QVariant& id) { return m_tree->showId(id); }
    // The chosen node's id after OK; invalid before.
    QVariant selectedId() const { return m_selected; }
    // The chosen node's row in the table; -1 before OK.
    int selectedRow() const { return m_selectedRow; }
    void UpdateControls();

    // Shows a picker modally; tests answer it in place of a user.
    using Runner = std::function<int(TTreePicker& picker)>;
    static void setRunner(Runner runner);
    static int run(TTreePicker& picker);

private:
    void pick();

    const platform::DataSet& m_table;
    const Selectable m_selectable;
    TTreeList* const m_tree;
    QPushButton* m_btnOk = nullptr;
    QVariant m_selected;
    int m_selectedRow = -1;
};

namespace registers {

// A button edit's pick over a tree of a code-list cache table: the picker opens on the row's
// value and, on a choice, writes the node's `valueColumn` into `idColumn` and its text into
// `textColumn` of the dialog's row.
std::function<bool(platform::DataSet& row, QWidget* dialog)> treePick(QString table, TreeShape shape,
    QString idColumn, QString textColumn, QString valueColumn = u"ID"_s,
    TTreePicker::Selectable selectable = {});

} // namespace registers
