#pragma once

#include "server/u_Sort.h"
#include "toolkit/u_RegisterDecl.h"

#include <QWidget>
#include <functional>
#include <map>
#include <memory>

class QAction;
class QMenu;
class QToolBar;
class QVBoxLayout;
class TRegisterDialog;
class TdmAppSession;
class TdmRegister;
class TPaginationBar;
class TRegisterSearchPanel;
class TProjectDetailForm;
namespace platform {
class DataGrid;
}

namespace registers {
// The grid's icon columns as a register declares them: pictures by the column's code, widths
// that spring back to 18 pixels.
void showIconColumns(platform::DataGrid& grid, const std::vector<IconColumn>& icons);
// Adds the actions of `names` to the bar (or menu) in that order, as `find` answers them by object
// name; "|" is a separator, a name without an action is left out.
void addToolbarActions(
    QWidget& bar, const QStringList& names, const std::function<QAction*(const QString& name)>& find);
// Reloads the project card that hosts `from`: the outermost project form above it other than
// `except` (a tab sits on the card, a picker in a dialog of one of its tabs). A failing reload is
// ignored: the write stands and the card shows it at its next reload.
void reloadHostCard(const QObject& from, const TProjectDetailForm* except);
} // namespace registers

// The list of a register: toolbar, grid and pager bar over the data module's page, with the
// register's actions (shared by toolbar and popup menu) and their one UpdateControls. Hosted by
// a stand-alone window, a picker or a project-card tab.
class TRegisterView : public QWidget {
    Q_OBJECT
public:
    struct Host {
        qint64 IDProject = -1;
        qint64 IDVersion = -1;
        const TProjectDetailForm* tab = nullptr; // rights and project texts on a card
        bool asDialog = false; // picker
        // The list's data module where the host keeps it (one module behind several lists); the
        // view makes its own without.
        TdmRegister* data = nullptr;
    };

    TRegisterView(const registers::Declaration& declaration, TdmAppSession& app, QWidget* parent, Host host);
    ~TRegisterView() override;

    // Empties the server's store filter and order, loads the first page and sets the actions.
    void open();
    void UpdateControls();
    // Reloads the page and keeps the row.
    void ReloadData();

    TdmRegister* dmData() const { return m_dmData; }
    platform::DataGrid* grid() const { return m_grid; }
    TPaginationBar* paginationBar() const { return m_bar; }
    // Where a host adds actions of its own beside the register's.
    QToolBar* toolbar() const { return m_toolbar; }
    QMenu* popupMenu() const { return m_popup; }
    TRegisterSearchPanel* searchPanel() const { return m_search; }
    QAction* action(registers::Action which) const;
    // A declared command's action by its name; null when the register has none such.
    QAction* command(const QString& name) const;
    // What the rights rules see now.
    registers::RightsContext rightsContext() const;
    // Makes this list the detail of `master`: it hangs on the master's current row, and empties
    // whenever that row changes, starting its search afresh; it reloads at once, or, with
    // `reloadNow` false, when its host moves it (when its page is shown).
    void followMaster(TRegisterView& master, bool reloadNow = true);
    // A double click on a row goes here first; true means it was handled.
    void setDoubleClick(std::function<bool()> handler) { m_doubleClick = std::move(handler); }
    // The host's own condition on Select beside the declaration's rule (a picker's phase).
    void setPickRule(std::function<bool(const registers::RightsContext&)> rule)
    {
        m_pickRule = std::move(rule);
    }
    // Adds the record that `pick` makes (from a picker it opens; null when that was cancelled) to
    // the list and moves the list to it, as a save does; failures go through the error rule
    // under `operation`.
    void addPicked(const QString& operation, const std::function<std::unique_ptr<wire::Record>()>& pick);
    // Moves the pager; a failure goes through the error rule.
    void moveTo(qint64 position);
    // After a row was archived or removed: to the answered position, or, when the row left the
    // list (position 0), to the row before it.
    void moveAfterRemoval(qint64 position);
    // Runs an edit dialog as New (ID -1) and Edit do, one of the register's own making (a mode of
    // its card): the retries, the move to the answered position and, when asked, the card's
    // reload. A dialog of another register answers a position in that one's list: `place` then
    // moves this list instead, after the card's reload, its failures ignored. Failures of the run
    // itself reach the caller.
    void runCard(const QString& logName, const std::unique_ptr<TRegisterDialog>& dialog, qint64 ID,
        bool reloadsCard, const std::function<void(qint64 position)>& place = {});
    // The picked record after Select; owned by the view.
    const wire::Record* Selected() const { return m_selected.get(); }
    // The contract look of the declaration: its actions' captions and the dialog's labels.
    void lookAsContract();
    bool looksAsContract() const { return m_contractLook; }
    // Saves the grid's column layout under the window's name.
    void saveLayout() const;

signals:
    void selected();
    // The search panel was emptied without searching.
    void filterCleared();

private:
    QAction* addAction(registers::Action which, const QString& name, const QString& caption,
        const QString& hint, void (TRegisterView::*handler)());
    void setupIcons();
    void titleClicked(const QString& column);
    void doubleClicked();
    void actNewExecute();
    void actEditExecute();
    void actDelExecute();
    void actRenewExecute();
    void actExportExecute();
    void actSelectExecute();
    void actSearchExecute();
    void actFiltrResetExecute();
    void runDialog(registers::Operation operation, qint64 ID);
    void archive(registers::Operation operation, bool renew);
    bool allowed(registers::Action which) const;
    bool commandAllowed(const registers::Command& command, const registers::RightsContext& context) const;
    void addCommands();
    void runCommand(const registers::Command& command);
    void masterMoved();
    void reloadCard();
    void masterFilterCleared();
    void addRowInfo(QVBoxLayout* layout);
    QWidget* addPageNote(QWidget* bar);
    void showRowInfo();

    const registers::Declaration& m_decl;
    TdmAppSession& m_app;
    const Host m_host;
    TdmRegister* const m_dmData;
    QToolBar* const m_toolbar;
    QMenu* const m_popup;
    platform::DataGrid* const m_grid;
    TPaginationBar* const m_bar;
    TRegisterSearchPanel* const m_search; // null without search fields
    std::map<registers::Action, QAction*> m_actions;
    QString _sSortField;
    TSorting _srtSort = TSorting::srtAscending;
    std::unique_ptr<wire::Record> m_selected;
    std::vector<std::pair<const registers::Command*, QAction*>> m_commands;
    qint64 m_masterKey = -1; // the master row the detail shows
    TRegisterView* m_master = nullptr;
    bool m_reloadWithMaster = true;
    std::function<bool()> m_doubleClick;
    std::function<bool(const registers::RightsContext&)> m_pickRule;
    std::vector<std::function<void()>> m_rowInfo; // refreshers of the read-only lines
    bool m_contractLook = false;
};
