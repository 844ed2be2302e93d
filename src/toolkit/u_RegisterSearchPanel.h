#pragma once

#include "toolkit/u_RegisterDecl.h"

#include <QWidget>
#include <functional>
#include <vector>

namespace platform {
class DataSet;
}

// The search panel of a register: one control per declared search field, bound to the data
// module's one-row filter table.
class TRegisterSearchPanel : public QWidget {
    Q_OBJECT
public:
    TRegisterSearchPanel(const std::vector<registers::SearchField>& fields, platform::DataSet* mdFiltr,
        QWidget* parent, const registers::TreeShape& tree = {});

    // The controls into the filter row, and the row back into the controls.
    void post();
    void showFilter();
    // A tree field makes the panel a column beside the list.
    bool hasTree() const { return !m_trees.empty(); }
    // Reads the trees' rows again (after their cache table was loaded).
    void refresh();

signals:
    // Enter in the text field.
    void searchRequested();

private:
    struct Binding {
        QString column;
        std::function<QVariant()> read;
        std::function<void(const QVariant&)> write;
    };
    platform::DataSet* const m_mdFiltr;
    std::vector<Binding> m_bindings;
    std::vector<std::function<void()>> m_trees;
};
