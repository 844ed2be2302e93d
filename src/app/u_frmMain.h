#pragma once

#include "app/u_WindowCatalog.h"

#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QRegion;
class QTextDocument;
class TChangeNotifier;
class TProjectDetailForm;

// The MDI frame of the program: the menu with its actions, the MDI area, the status bar and
// the test banner. It runs the login, the logout and the close, opens the registers and keeps
// the MDI children; the other windows reach it through frmMain.
class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    static QString caption();

    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    QMdiArea* mdiArea() const { return m_mdiArea; }
    // An action of the menu by its name ("actLogin", "actProjectList", ...).
    QAction* action(const QString& name) const;

    // Status panels 0, 1 and 2: connection, server version, user.
    void PanelConnect(const QString& ConnectText);
    void PanelServer(const QString& ServerText);
    void PanelUser(const QString& UserText);

    // Project cards, one per project id and version id.
    void openProjectList(qint64 ID, qint64 IDVer);
    void openContractList(qint64 ID, qint64 IDVer);
    void updateCurrentProjectList(qint64 ID, qint64 IDVer);
    void updateOtherProjectList(qint64 ID, qint64 NoIDVer);
    void closeProjectList(qint64 ID);
    void CloseAllProjectList();
    // The project list window (its slots UpdateProjectGrid and UpdateContractGrid are called).
    QWidget* getProjectWindow() const;
    void updateProjectGrid();
    void updateContractGrid();
    void CloseAllCapitalReport();
    void CloseAllProjectReport();
    // A report preview becomes an MDI child of the main window.
    void addReportPreview(QWidget* preview);

    void UpdateControls();
    bool queryClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Gate { Always, LoggedOut, LoggedIn, Registers };
    // The window an action opens, when another subsystem provides it.
    enum class Window { None, Modal, ProjectList, CapitalReport };
    struct ActionSpec {
        QString name;
        QString caption;
        QString hint;
        Gate gate;
        QStringList anyOf;
        Window window;
        std::function<void()> execute;
    };
    struct Rule {
        QAction* action;
        Gate gate;
        QStringList anyOf;
        Window window;
    };

    static constexpr const char* KindProjectList = "TfrmProject";
    static constexpr const char* KindProjectCard = "TfrmProjectList";
    static constexpr const char* KindCapitalReport = "TfrmCapitalBudgetDraft";
    static constexpr const char* KindReportPreview = "TQRStandardPreview";

    // The windows' changes reach the cards and the project list through here.
    void subscribe(TChangeNotifier& changes);
    void createActions();
    void createWindowMenu();
    QAction* addMenuAction(QMenu* menu, const ActionSpec& spec);
    bool windowAvailable(Window window, const QString& action) const;

    void actLoginExecute();
    void actLogoutExecute();
    void actProjectListExecute();
    void actCapitalReportExecute();
    void actOrganizationExecute();
    void actNotificationExecute();
    void actClearUserSettingsExecute();
    void actAboutExecute();
    void openManual(const QString& fileName);
    void showModal(const QString& action, const QString& cacheLoader);
    void closeSessionWindows();
    void disconnectSession();
    void freeCodeLists();

    QList<QMdiSubWindow*> childWindows(const char* kind) const;
    QMdiSubWindow* addChild(QWidget* widget, const char* kind);
    void closeChild(QMdiSubWindow* sub);
    void showChild(QMdiSubWindow* sub);
    void showSingle(const char* kind, const TWindowCatalog::MdiWindow& create);
    void closeAll(const char* kind);
    void closeProjectListWindow();
    std::vector<TProjectDetailForm*> projectCards() const;
    TProjectDetailForm* findCard(qint64 ID, qint64 IDVer) const;
    TProjectDetailForm* openCard(qint64 ID, qint64 IDVer, bool asContract);
    void paintBackground(const QRegion& exposed);
    // The frame's client area: the window without its menu bar.
    QSize clientSize() const;
    void setPanelText(QLabel* panel, const QString& text);

    QLabel* const lblTestInfo;
    QMdiArea* const m_mdiArea;
    QLabel* const pnlConnect;
    QLabel* const pnlServer;
    QLabel* const pnlUser;
    QMenu* m_windowMenu = nullptr;
    std::map<QString, QAction*> m_actions;
    std::vector<Rule> m_rules;
    std::unique_ptr<QTextDocument> m_userInfo;
};

extern TfrmMain* frmMain;
