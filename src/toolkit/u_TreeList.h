#pragma once

#include "toolkit/u_TreeRows.h"

#include <QTreeWidget>
#include <functional>
#include <optional>

// A read-only tree over a table's rows, as register windows and pickers show it: texts sorted
// per the shape, roots expanded, archived rows greyed. Refilling keeps the current node.
class TTreeList : public QTreeWidget {
    Q_OBJECT
public:
    explicit TTreeList(QWidget* parent = nullptr);

    void setRows(const platform::DataSet& table, const registers::TreeShape& shape);
    const registers::TTreeRows& rows() const;
    // The current node of `rows()`; -1 without one.
    int currentNode() const;
    // Makes the node of an id current, expanding its parents; false when there is none.
    bool showId(const QVariant& id);
    // A picture per node (the subject's kind), given before the rows.
    void setNodeIcon(std::function<QIcon(const registers::TTreeRows::Node& node)> icon)
    {
        m_icon = std::move(icon);
    }

signals:
    void currentNodeChanged();

private:
    std::optional<registers::TTreeRows> m_rows;
    std::function<QIcon(const registers::TTreeRows::Node& node)> m_icon;
};
