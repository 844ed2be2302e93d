#pragma once

// The schedule tab as the project card makes it, for the tests of the tab on the server.
#include "planning/u_frmProjectTimeSheet.h"

#include <QAction>
#include <QSet>
#include <QStringList>
#include <memory>

// The tab of an open version in state 20, the user editing the project or not.
inline std::unique_ptr<TfrmProjectTimeSheet> openTimeSheetTab(
    TdmAppSession& app, qint64 project, qint64 version, bool editor = true)
{
    auto tab = std::make_unique<TfrmProjectTimeSheet>(app, nullptr, project, version);
    tab->setEditable(true);
    tab->setProjectState(20);
    tab->setCanEditProject(editor);
    tab->resize(1400, 800);
    tab->UpdateControls();
    return tab;
}

// Which of the named actions are enabled.
inline QSet<QString> enabledActions(const TfrmProjectTimeSheet& tab, const QStringList& names)
{
    QSet<QString> on;
    for (const QString& name : names)
        if (tab.action(name)->isEnabled())
            on.insert(name);
    return on;
}
