/*
 * Turns a flat table into a forest of nodes that refer to each other by index. The constructor
 * works in passes, each needing the one before: read the rows, resolve parents by key, cut cycles,
 * link children, sort siblings, number the depths. No method changes the nodes afterwards, so
 * indexes stay valid.
 */
#include "toolkit/u_TreeRows.h"

#include "platform/DataSet.h"

#include <QCollator>
#include <QHash>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace registers {

namespace {

// Ids come as numbers or texts ("roote", "12"); they are matched by their text.
QString keyText(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

} // namespace

TTreeRows::TTreeRows(const platform::DataSet& table, const TreeShape& shape)
{
    QHash<QString, int> byId;
    for (int row = 0; row < table.recordCount(); ++row) {
        const QVariant id = table.value(row, shape.id);
        m_nodes.push_back({ row, 0, -1, {}, id, table.value(row, shape.text).toString() });
        // A repeated id replaces the earlier entry, so its children hang under the last row that
        // carries it.
        byId.insert(keyText(id), int(m_nodes.size()) - 1);
    }
    const QString rootParent = keyText(shape.rootParent);
    std::vector<int> parentOf(m_nodes.size(), -1);
    for (size_t n = 0; n < m_nodes.size(); ++n) {
        const QString parent = keyText(table.value(m_nodes[n].row, shape.parent));
        if (parent.isEmpty() || parent == rootParent)
            continue;
        // Resolved after all rows are read, because a child may stand before its parent.
        parentOf[n] = byId.value(parent, -1);
    }
    // A node on a cycle never reaches a root: the first such node met becomes one.
    std::vector<int> state(m_nodes.size(), 0); // 0 unknown, 1 on the path, 2 settled
    for (size_t start = 0; start < m_nodes.size(); ++start) {
        std::vector<int> path;
        int n = int(start);
        // Climbs until it passes a root or meets a node already visited. With parents 0 to 1, 1 to
        // 2 and 2 to 1, the walk from 0 comes back to 1 while its state is 1, so node 1 becomes
        // the root and 0 and 2 its children.
        while (n >= 0 && state[size_t(n)] == 0) {
            state[size_t(n)] = 1;
            path.push_back(n);
            n = parentOf[size_t(n)];
        }
        if (n >= 0 && state[size_t(n)] == 1)
            parentOf[size_t(n)] = -1;
        for (int p : path)
            state[size_t(p)] = 2;
    }
    for (size_t n = 0; n < m_nodes.size(); ++n) {
        m_nodes[n].parent = parentOf[n];
        if (parentOf[n] < 0)
            m_roots.push_back(int(n));
        else
            m_nodes[size_t(parentOf[n])].children.push_back(int(n));
    }
    if (shape.sortChildren) {
        QCollator czech(QLocale(QLocale::Czech, QLocale::CzechRepublic));
        czech.setCaseSensitivity(Qt::CaseInsensitive);
        auto byText = [&](int a, int b) {
            return czech.compare(m_nodes[size_t(a)].text, m_nodes[size_t(b)].text) < 0;
        };
        // Stable, so texts that compare equal, such as "Brno" and "BRNO", keep the table's order.
        std::stable_sort(m_roots.begin(), m_roots.end(), byText);
        for (Node& node : m_nodes)
            std::stable_sort(node.children.begin(), node.children.end(), byText);
    }
    // Depths from the roots down.
    std::vector<int> todo = m_roots;
    while (!todo.empty()) {
        // A node's depth is final before its children are pushed, and with the cycles cut the loop
        // must end.
        const int n = todo.back();
        todo.pop_back();
        for (int c : m_nodes[size_t(n)].children) {
            m_nodes[size_t(c)].depth = m_nodes[size_t(n)].depth + 1;
            todo.push_back(c);
        }
    }
}

int TTreeRows::find(const QVariant& id) const
{
    // Compared as text, so 12 and "12" find the same node; the first match wins.
    const QString key = keyText(id);
    for (size_t n = 0; n < m_nodes.size(); ++n)
        if (keyText(m_nodes[n].id) == key)
            return int(n);
    return -1;
}

} // namespace registers
