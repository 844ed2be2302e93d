#pragma once

#include "platform/DateTime.h"
#include "platform/ServerChannel.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QLineEdit;
class QMenu;
class QToolBar;
class TProjectDetailForm;

namespace platform {
class DataSet;
}

// The import side of the economy documents tab: for each kind the action that asks the server to
// import it and the box showing its last import, the import of all kinds, and the contract's
// documents. The tab puts the actions on its toolbars and menus and calls UpdateControls from
// its own; the actions call the tab's UpdateControls after an import was asked for.
class TEcoImportActions : public QObject {
    Q_OBJECT
public:
    struct Kind {
        QString infix; // Con: actEcoConLoad, edtEcoConLastUpdate
        QString code; // CON in the import queue
        std::function<void(platform::ServerChannel&, qint64 project)> import;
        std::function<platform::DateTime(platform::ServerChannel&, qint64 project)> lastImport;
    };
    // In the order of the tab's pages.
    static const std::vector<Kind>& kinds();
    static const Kind* kind(const QString& infix);

    // The current contract row of the tab when it was imported from the accounting system.
    using ImportedContract = std::function<std::optional<qint64>()>;

    TEcoImportActions(TProjectDetailForm* tab, ImportedContract currentContract);
    // The current row of the contracts table when it was imported (ID_DOC not 0); a contract
    // entered by hand has no documents in the accounting system.
    static ImportedContract currentImportedRow(const platform::DataSet* contracts);

    QAction* load(const QString& infix) const;
    QAction* loadAll() const { return actEcoAllLoad; }
    QAction* showDocs() const { return actShowDocs; }
    QLineEdit* lastUpdate(const QString& infix) const;

    // The kind's import and the import of all kinds, and on the contracts' toolbar the documents.
    void addTo(QToolBar* toolbar, const QString& infix) const;
    void addTo(QMenu* popup, const QString& infix) const;

    // Reads the kind's last import into its box; on the caller's open connection.
    void showLastImport(platform::ServerChannel& channel, const QString& infix);
    void setLastImport(const QString& infix, const platform::DateTime& time);

    void UpdateControls();

private:
    void importKind(const Kind& kind);
    void importAll();
    void showDocuments();

    TProjectDetailForm* const m_tab;
    ImportedContract m_currentContract;
    std::vector<QAction*> m_load;
    std::vector<QLineEdit*> m_lastUpdate;
    QAction* const actEcoAllLoad;
    QAction* const actShowDocs;
};
