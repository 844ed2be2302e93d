#pragma once

#include <QAction>
#include <QString>
#include <map>

// A window's actions by their object names: each made with its caption and hint (tool tip and
// status tip) and run by a handler of the window, if it has one yet. The window owns them.
class TNamedActions {
public:
    template <class Window>
    QAction* add(Window* window, const QString& name, const QString& caption, const QString& hint,
        void (Window::*handler)())
    {
        auto* const a = new QAction(caption, window);
        a->setObjectName(name);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        if (handler)
            QObject::connect(a, &QAction::triggered, window, handler);
        m_actions[name] = a;
        return a;
    }
    // Null for a name the window has no action of.
    QAction* operator[](const QString& name) const
    {
        const auto it = m_actions.find(name);
        return it == m_actions.end() ? nullptr : it->second;
    }
    bool empty() const { return m_actions.empty(); }

private:
    std::map<QString, QAction*> m_actions;
};
