#pragma once

#include "platform/ServerChannel.h"

#include <QObject>
#include <QString>
#include <optional>
#include <vector>

class QAction;
class TfrmProjectEconomy;

// The import side of the economy documents tab: on each kind's page the action that asks the
// server to import that kind, on every page the import of all kinds, and on the contracts' page
// the documents of the current imported contract. The tab shows them and asks their rules at
// each of its UpdateControls; they call the tab's UpdateControls after an import was asked for.
class TEcoImportActions : public QObject {
    Q_OBJECT
public:
    // Puts the actions on the tab, which owns them from then on.
    static TEcoImportActions* plugInto(TfrmProjectEconomy& tab);

    QAction* load(const QString& infix) const;
    QAction* loadAll() const { return actEcoAllLoad; }
    QAction* showDocs() const { return actShowDocs; }

    bool loadEnabled(const QString& code) const;
    bool loadAllEnabled() const;
    // The current row of the contracts' list, when it came from the accounting system; a contract
    // entered by hand has no documents there.
    std::optional<qint64> importedContract() const;

    // Asks the server to import one kind of the project's documents.
    static void requestImport(platform::ServerChannel& channel, const QString& infix, qint64 project);

private:
    explicit TEcoImportActions(TfrmProjectEconomy& tab);
    bool mayImport() const;
    void importKind(const QString& infix, const QString& code);
    void importAll();
    void showDocuments();

    TfrmProjectEconomy& m_tab;
    std::vector<QAction*> m_load; // in the order of the tab's pages
    QAction* const actEcoAllLoad;
    QAction* const actShowDocs;
};
