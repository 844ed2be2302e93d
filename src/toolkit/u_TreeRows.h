#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace platform {
class DataSet;
}

namespace registers {

// How a list's rows make a tree: key and parent columns, the text shown, and what a root's parent
// holds (0 for the organisations, "null" for the cached plan and source trees).
struct TreeShape {
    QString id = u"ID"_s;
    QString parent = u"ID_PARENT"_s;
    QString text = u"NAME"_s;
    QVariant rootParent = 0;
    bool sortChildren = true; // by text, in the Czech order
};

// The tree over a table's rows, read once. A row whose parent is not in the table, or that hangs
// on a cycle, becomes a root, so every row appears exactly once.
class TTreeRows {
public:
    struct Node {
        int row; // in the table as it showed when read
        int depth; // roots 0
        int parent; // node index; -1 for a root
        std::vector<int> children; // node indexes
        QVariant id;
        QString text;
    };

    TTreeRows(const platform::DataSet& table, const TreeShape& shape);

    const std::vector<Node>& nodes() const { return m_nodes; }
    const std::vector<int>& roots() const { return m_roots; }
    // The node of an id; -1 when there is none.
    int find(const QVariant& id) const;

private:
    std::vector<Node> m_nodes;
    std::vector<int> m_roots;
};

} // namespace registers
