/*
 * Builds the application's main window: menus, status panels, the MDI area with its painted
 * background, and the login, logout and closing sequences. Each menu entry is stored with a rule,
 * and UpdateControls works out from login state, rights and the window catalog which entries are
 * enabled; it must run after whatever changes one of these. The windows themselves come from
 * factories in TWindowCatalog, and MDI children carry a kind by which they are found, reused and
 * closed. Signals of the session and its change notifier drive the panels and the reloading of
 * open windows.
 */
#include "app/u_frmMain.h"

#include "app/u_ProjectDetailForm.h"
#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "app/u_dmMain.h"
#include "platform/BuildInfo.h"
#include "platform/MessageBoxes.h"
#include "platform/ScreenCursor.h"
#include "platform/UserStorage.h"
#include "platform/widgets/ScreenFit.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLinearGradient>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QStatusBar>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Set near the end of the constructor and cleared by the destructor; it is null while no main
// window exists.
TfrmMain* frmMain = nullptr;

namespace {

// The width is a minimum, so a longer text still widens its panel. The label has no parent yet;
// the status bar takes it over in addWidget.
QLabel* statusPanel(const char* name, const QString& text, int width)
{
    auto* const panel = new QLabel(text);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setMinimumWidth(width);
    return panel;
}

} // namespace

QString TfrmMain::caption()
{
    return platform::applicationTitle();
}

TfrmMain::TfrmMain(QWidget* parent)
    : QMainWindow(parent)
    , lblTestInfo(new QLabel(u"Testovací prostředí"_s))
    , m_mdiArea(new QMdiArea)
    , pnlConnect(statusPanel("pnlConnect", u"Připojení:odpojen"_s, 100))
    , pnlServer(statusPanel("pnlServer", u"Verze serveru:"_s, 150))
    , pnlUser(statusPanel("pnlUser", u"Uživatel:"_s, 200))
{
    setObjectName(u"frmMain"_s);
    setWindowTitle(caption() + u" ["_s + platform::fileVersion() + QLatin1Char(']'));
    resize(1020, 629);

    lblTestInfo->setObjectName(u"lblTestInfo"_s);
    lblTestInfo->setAlignment(Qt::AlignCenter);
    // Red on white through the palette: a style sheet made a style of its own for the label at
    // every start, shown or not.
    QPalette bannerColours = lblTestInfo->palette();
    bannerColours.setColor(QPalette::WindowText, Qt::red);
    bannerColours.setColor(QPalette::Window, Qt::white);
    lblTestInfo->setPalette(bannerColours);
    lblTestInfo->setAutoFillBackground(true);
    QFont bannerFont(u"Tahoma"_s);
    bannerFont.setPixelSize(27);
    bannerFont.setBold(true);
    lblTestInfo->setFont(bannerFont);
    // Without a session object the banner stays hidden.
    lblTestInfo->setVisible(dmApp && dmApp->testEnvironment());

    m_mdiArea->setObjectName(u"mdiArea"_s);
    // The background is painted by paintBackground, under the area's own painting.
    m_mdiArea->setBackground(Qt::NoBrush);

    auto* const client = new QWidget;
    auto* const layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(lblTestInfo);
    layout->addWidget(m_mdiArea, 1);
    setCentralWidget(client);

    statusBar()->setObjectName(u"sbMain"_s);
    statusBar()->addWidget(pnlConnect);
    statusBar()->addWidget(pnlServer);
    statusBar()->addWidget(pnlUser);

    // The actions must exist before UpdateControls and before the login timer is armed, since both
    // work on them.
    createActions();
    // The area paints on its viewport, not on itself, so the filter that draws the background has
    // to sit there.
    m_mdiArea->viewport()->installEventFilter(this);

    // dmApp has to exist before this window: the signals are connected only here. It is done
    // before the login timer is armed, so the panels receive the texts of the first login.
    if (dmApp) {
        connect(dmApp, &TdmAppSession::connectionStateChanged, this, &TfrmMain::PanelConnect);
        connect(dmApp, &TdmAppSession::serverInfoChanged, this, &TfrmMain::PanelServer);
        connect(dmApp, &TdmAppSession::userInfoChanged, this, &TfrmMain::PanelUser);
        subscribe(dmApp->changes());
    }

    frmMain = this;
    UpdateControls();
    if (dmMain) {
        // The action is looked up when the signal arrives, and trigger() runs the same path as a
        // click in the menu.
        connect(dmMain, &TdmMain::showLogin, this, [this] { action(u"actLogin"_s)->trigger(); });
        dmMain->armLoginTimer();
    }
}

TfrmMain::~TfrmMain()
{
    // Covers an end without a logout; after a logout the lists no longer exist and the call does
    // nothing. Remaining child windows are destroyed later, by the base class, when frmMain is
    // already null.
    freeCodeLists();
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::PanelConnect(const QString& ConnectText)
{
    setPanelText(pnlConnect, ConnectText);
}

void TfrmMain::PanelServer(const QString& ServerText)
{
    setPanelText(pnlServer, ServerText);
}

void TfrmMain::PanelUser(const QString& UserText)
{
    setPanelText(pnlUser, UserText);
}

void TfrmMain::setPanelText(QLabel* panel, const QString& text)
{
    // setText only posts a request for a new layout. The layout is activated by hand below so that
    // the repaint already uses the new width.
    panel->setText(text);
    // A server call holds the event loop until it ends, so the bar is painted now or never.
    statusBar()->layout()->activate();
    statusBar()->repaint();
}

// The main window's window menu and its background: the picture, the logos and the user info.
namespace {

// The background has a fixed size in pixels and is not scaled: a smaller client area cuts it, a
// larger one shows white around it.
constexpr QSize PictureSize { 2000, 704 };

QFont pictureFont(int pixelSize)
{
    QFont font(u"Tahoma"_s);
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

// A picture of text, its letters half its height.
void drawTextPicture(QPainter& painter, const QRect& place, const QString& text, QColor colour)
{
    painter.setFont(pictureFont(place.height() / 2));
    painter.setPen(colour);
    painter.drawText(place, Qt::AlignCenter, text);
}

} // namespace

// Two fixed commands and a separator come first; the entries for open windows follow and are
// renewed before each showing.
void TfrmMain::createWindowMenu()
{
    m_windowMenu = menuBar()->addMenu(u"Okno"_s);
    m_windowMenu->setObjectName(u"miWindows"_s);
    m_windowMenu->menuAction()->setObjectName(u"miWindows"_s);
    QAction* const cascade = m_windowMenu->addAction(u"Kaskáda"_s);
    cascade->setObjectName(u"miWindowsCascade"_s);
    connect(cascade, &QAction::triggered, m_mdiArea, &QMdiArea::cascadeSubWindows);
    QAction* const tile = m_windowMenu->addAction(u"Dlaždice"_s);
    tile->setObjectName(u"miWindowsTile"_s);
    connect(tile, &QAction::triggered, m_mdiArea, &QMdiArea::tileSubWindows);
    m_windowMenu->addSeparator();
    // The list of open windows is rebuilt each time the menu opens.
    connect(m_windowMenu, &QMenu::aboutToShow, this, [this] {
        // Works on a copy of the action list, since deleting an action also takes it out of the
        // menu. Indexes 0 to 2 are cascade, tile and separator, so the window entries start at 3;
        // another fixed entry above would need this number raised.
        const auto actions = m_windowMenu->actions();
        for (qsizetype i = 3; i < actions.size(); ++i)
            delete actions.at(i);
        int number = 0;
        for (QMdiSubWindow* sub : m_mdiArea->subWindowList()) {
            // Closed windows can still be in the list, hidden, until they are deleted; they get
            // neither an entry nor a number.
            if (sub->isHidden())
                continue;
            // The third window, titled "Plan", becomes "&3 Plan". The title is put in last, so
            // percent signs in it are not taken for placeholders.
            QAction* const entry = m_windowMenu->addAction(u"&%1 %2"_s.arg(++number).arg(sub->windowTitle()));
            entry->setObjectName(u"miWindow%1"_s.arg(number));
            entry->setCheckable(true);
            entry->setChecked(sub == m_mdiArea->activeSubWindow());
            connect(entry, &QAction::triggered, this, [this, sub] { showChild(sub); });
        }
    });
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // The background is drawn first and the event is then passed on, so the area's own painting
    // comes on top of it.
    if (watched == m_mdiArea->viewport() && event->type() == QEvent::Paint)
        paintBackground(static_cast<QPaintEvent*>(event)->region());
    return QMainWindow::eventFilter(watched, event);
}

// The pictures keep their places as the client area changes: the background centred, the
// logo at the bottom left, the banner at the bottom right and the user info at the top right.
// They are painted straight into the part of the client area shown, when it is shown: made
// as pictures of their own at every resize, they took a seventh of the start's processor time.
void TfrmMain::paintBackground(const QRegion& exposed)
{
    const QSize client = m_mdiArea->viewport()->size();
    QPainter painter(m_mdiArea->viewport());
    // Limits the drawing to the part that needs it; the calls below can use full positions without
    // spilling over.
    painter.setClipRegion(exposed);
    painter.fillRect(exposed.boundingRect(), Qt::white);

    // A client area of 1000 by 600 puts the corner at (1000 - 2000) / 2 = -500 and (600 - 704) / 2
    // = -52, so equal parts are cut off on opposite sides. At a width of 2400 it starts at 200.
    const QRect picture(
        QPoint((client.width() - PictureSize.width()) / 2, (client.height() - PictureSize.height()) / 2),
        PictureSize);
    // QRect::bottom() is the last row inside the rectangle, so one is added to make the gradient
    // span the full 704 pixels.
    QLinearGradient sky(0, picture.top(), 0, picture.bottom() + 1);
    sky.setColorAt(0, QColor(0xf4, 0xf7, 0xfb));
    sky.setColorAt(1, QColor(0xdd, 0xe6, 0xf0));
    painter.fillRect(picture.intersected(exposed.boundingRect()), sky);
    painter.setFont(pictureFont(160));
    painter.setPen(QColor(0xc8, 0xd4, 0xe2));
    painter.drawText(picture, Qt::AlignCenter, u"Kormid"_s);

    // The strip is 29 high and ends 10 above the lower edge: at a height of 600 it starts at 561.
    // Its letters are 29 / 2 = 14 pixels.
    drawTextPicture(painter, QRect(0, client.height() - 29 - 10, 195, 29), u"Statutární město Kormid"_s,
        QColor(0x1f, 0x3b, 0x73));
    // Placed 10 from the right and lower edges: in an area 1000 wide it starts at 450. Its letters
    // are 50 / 2 = 25 pixels.
    drawTextPicture(painter, QRect(client.width() - 540 - 10, client.height() - 50 - 10, 540, 50),
        u"Projektové řízení města Kormid"_s, QColor(0x2b, 0x5f, 0x9e));

    // Built at the first painting and kept, because parsing the HTML each time would slow down
    // every repaint. The text is therefore read once and does not follow a later change of the
    // message.
    if (!m_userInfo) {
        m_userInfo = std::make_unique<QTextDocument>();
        QFont font(u"Tahoma"_s);
        font.setPixelSize(11);
        m_userInfo->setDefaultFont(font);
        m_userInfo->setHtml(u"<b><u>Informace pro uživatele</u></b><br><br>"_s
            + (dmApp ? dmApp->getMess(u"dmApp\\UserInfo"_s) : QString()));
        // The text takes its natural width up to 360: an ideal width of 280 stays 280, one of 500
        // becomes 360 and the lines wrap.
        m_userInfo->setTextWidth(std::min(360.0, m_userInfo->idealWidth()));
    }
    // Moves the origin so that the text ends 5 pixels before the right edge: 1000 - 360 - 5 = 635.
    // It comes last because the shift affects everything drawn after it.
    painter.translate(client.width() - m_userInfo->textWidth() - 5, 0);
    m_userInfo->drawContents(&painter);
}

// The main window's menu, its actions and their enabling rules.
namespace {

// Turns the literals of a rule into strings. The result is a list of alternatives: holding one of
// the codes is enough.
QStringList codes(std::initializer_list<const char*> names)
{
    QStringList list;
    for (const char* name : names)
        list << QLatin1String(name);
    return list;
}

// A menu and the entry that opens it carry one name.
template <typename Parent> QMenu* namedMenu(Parent* parent, const QString& title, const char* name)
{
    // The menu's action gets the name as well, because it is the action that stands in the parent
    // menu.
    QMenu* const menu = parent->addMenu(title);
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(name));
    return menu;
}

} // namespace

// Creates the action, adds it to the menu and records it twice: by name for action() and as a rule
// for UpdateControls. The name must be unique, since a second action with the same one would
// replace the first in m_actions. The window owns the action.
QAction* TfrmMain::addMenuAction(QMenu* menu, const ActionSpec& spec)
{
    auto* const act = new QAction(spec.caption, this);
    act->setObjectName(spec.name);
    act->setStatusTip(spec.hint);
    // An entry without a hint shows its caption with the mnemonic mark removed: "Změna &hesla"
    // becomes "Změna hesla".
    act->setToolTip(spec.hint.isEmpty() ? QString(spec.caption).remove(QLatin1Char('&')) : spec.hint);
    menu->addAction(act);
    m_actions[spec.name] = act;
    m_rules.push_back({ act, spec.gate, spec.anyOf, spec.window });
    // A specification without a handler still gives an entry that follows its enabling rule.
    if (spec.execute)
        connect(act, &QAction::triggered, this, spec.execute);
    return act;
}

// Menus and entries appear in the order in which they are created here. Each entry names its gate,
// the codes of which one is required (an empty list asks for none) and the kind of window it
// opens.
void TfrmMain::createActions()
{
    using G = Gate;
    // Registers opened from the menu: modal, owned by the main window, some reload the cache.
    auto modal = [this](const char* action, const char* loader = nullptr) {
        // The names are copied into strings that the returned handler keeps. The action name is
        // also the key under which the catalog holds the window, so it has to equal the name in
        // the specification.
        const QString name = QLatin1String(action);
        const QString cacheLoader = loader ? QLatin1String(loader) : QString();
        return [this, name, cacheLoader] { showModal(name, cacheLoader); };
    };
    const QString none;

    QMenu* const connection = namedMenu(menuBar(), u"Spojení"_s, "miConnection");
    // Open only while logged out. As a modal entry it also needs a login window registered in the
    // catalog; otherwise it stays disabled.
    addMenuAction(connection,
        { u"actLogin"_s, u"Přihlásit"_s, u"Přihlásit k serveru"_s, G::LoggedOut, {}, Window::Modal,
            [this] { actLoginExecute(); } });
    addMenuAction(connection,
        { u"actLogout"_s, u"Odhlásit"_s, u"Odhlášení ze serveru"_s, G::LoggedIn, {}, Window::None,
            [this] { actLogoutExecute(); } });
    connection->addSeparator();
    addMenuAction(
        connection, { u"actFinish"_s, u"Konec"_s, none, G::Always, {}, Window::None, [this] { close(); } });

    QMenu* const projects = namedMenu(menuBar(), u"Projekty/Plány"_s, "miProjects");
    addMenuAction(projects,
        { u"actProjectList"_s, u"Seznam &projektů"_s, u"Seznam projektů"_s, G::Registers, {},
            Window::ProjectList, [this] { actProjectListExecute(); } });
    projects->addSeparator();
    // The gate and the code list both apply: the user needs the right behind the Registers gate
    // and at least one of these codes.
    addMenuAction(projects,
        { u"actStrategicPlain"_s, u"&Strategický plán"_s, u"Strategický plán "_s, G::Registers,
            codes({ "Role_Strategic_Plan_New", "Role_Strategic_Plan_Edit", "Role_Strategic_Plan_Delete",
                "Role_Strategic_Plan_Domain_New", "Role_Strategic_Plan_Domain_Edit",
                "Role_Strategic_Plan_Domain_Delete", "Role_Strategic_Plan_Goal_New",
                "Role_Strategic_Plan_Goal_Edit", "Role_Strategic_Plan_Goal_Delete",
                "Role_Strategic_Plan_Action_New", "Role_Strategic_Plan_Action_Edit",
                "Role_Strategic_Plan_Action_Delete", "Role_Admin" }),
            Window::Modal, modal("actStrategicPlain") });
    // The second name is the cache loader that runs after the dialog has closed, so that other
    // windows see the edited list.
    addMenuAction(projects,
        { u"actProjectIPR"_s, u"Integrovaný plán rozvoje"_s, u"Číselník integrovaným programů"_s,
            G::Registers, {}, Window::Modal, modal("actProjectIPR", "loadProjectIPR") });

    QMenu* const capital = namedMenu(menuBar(), u"Kapitálový rozpočet a běžné výdaje"_s, "miCapitalMenu");
    addMenuAction(capital,
        { u"actCapital"_s, u"Návrhy kapitálového rozpočtu"_s, u"Návrhy kapitálového rozpočtu"_s, G::Registers,
            {}, Window::Modal, modal("actCapital") });
    capital->addSeparator();
    addMenuAction(capital,
        { u"actCapitalOO"_s, u"Návrhy kapitálového rozpočtu odvětvových odborů"_s,
            u"Návrhy kapitálového rozpočtu odvětvových odborů"_s, G::Registers, {}, Window::Modal,
            modal("actCapitalOO") });
    capital->addSeparator();
    addMenuAction(capital,
        { u"actCapitalReport"_s, u"Sestavy kapitálového rozpočtu a běžných výdajů"_s,
            u"Sestavy kapitálového rozpočtu"_s, G::Registers, {}, Window::CapitalReport,
            [this] { actCapitalReportExecute(); } });

    QMenu* const codeLists = namedMenu(menuBar(), u"Číselníky"_s, "miCodeLists");
    QMenu* const projectLists = namedMenu(codeLists, u"Projekty"_s, "miCodeListsProjects");
    addMenuAction(projectLists,
        { u"actFinancial"_s, u"Finanční zdroje"_s, none, G::Registers,
            codes({ "Role_Financial_Donator_New", "Role_Financial_Donator_Edit",
                "Role_Financial_Donator_Delete", "Role_Financial_Source_New", "Role_Financial_Source_Edit",
                "Role_Financial_Source_Delete", "Role_Admin" }),
            Window::Modal, modal("actFinancial") });
    addMenuAction(projectLists,
        { u"actProjectPlaces"_s, u"Umístění projektu"_s, none, G::Registers, {}, Window::Modal,
            modal("actProjectPlaces", "loadProjectPlaces") });
    addMenuAction(projectLists,
        { u"actProjectTenab"_s, u"Udržitelnost projektu"_s, none, G::Registers, {}, Window::Modal,
            modal("actProjectTenab", "loadProjectTenab") });
    addMenuAction(projectLists,
        { u"actProjectRatio"_s, u"Podíl"_s, none, G::Registers, {}, Window::Modal,
            modal("actProjectRatio", "loadProjectRatio") });
    addMenuAction(projectLists,
        { u"actApproach"_s, u"Druhy stanovisek"_s, none, G::Registers,
            codes({ "Role_Approach_New", "Role_Approach_Edit", "Role_Approach_Delete",
                "Role_Approach_Person_Edit" }),
            Window::Modal, modal("actApproach") });
    addMenuAction(projectLists,
        { u"actApproachOO"_s, u"Druhy stanovisek odv. odb."_s, none, G::Registers,
            codes({ "Role_Approach_OO_New", "Role_Approach_OO_Edit", "Role_Approach_OO_Delete",
                "Role_Approach_OO_Person_Edit" }),
            Window::Modal, modal("actApproachOO") });
    addMenuAction(codeLists,
        { u"actOrganization"_s, u"Organizace"_s, none, G::Registers, {}, Window::Modal,
            [this] { actOrganizationExecute(); } });
    // Uses the LoggedIn gate, not Registers: a user without Role_I_Am_Contact gets in with one of
    // the listed codes.
    addMenuAction(codeLists,
        { u"actContact"_s, u"Kontakty"_s, none, G::LoggedIn,
            codes({ "Role_Contact_New", "Role_Contact_Edit", "Role_Contact_Delete", "Role_Admin" }),
            Window::Modal, modal("actContact") });
    addMenuAction(codeLists,
        { u"actExtOrganization"_s, u"Externí Organizace"_s, none, G::LoggedIn,
            codes({ "Role_Contract_View", "Role_Project_Admin" }), Window::Modal,
            modal("actExtOrganization") });

    QMenu* const admin = namedMenu(menuBar(), u"Správa"_s, "miAdministration");
    addMenuAction(admin,
        { u"actChangePassword"_s, u"Změna &hesla"_s, none, G::LoggedIn, {}, Window::Modal,
            modal("actChangePassword") });
    addMenuAction(admin,
        { u"actClearUserSettings"_s, u"Vymazat uživatelská nastavení"_s,
            u"Zavře všechna okna a vymaže uživatelská nastavení"_s, G::Always, {}, Window::None,
            [this] { actClearUserSettingsExecute(); } });
    admin->addSeparator();
    addMenuAction(admin,
        { u"actNotification"_s, u"Zpráva"_s, u"Zaslání zprávy "_s, G::Registers,
            codes({ "Role_Notification" }), Window::Modal, [this] { actNotificationExecute(); } });

    // Called at this point to place the window menu between administration and help.
    createWindowMenu();

    QMenu* const help = namedMenu(menuBar(), u"&Nápověda"_s, "miHelpMenu");
    addMenuAction(help,
        { u"actAbout"_s, u"O Aplikaci"_s, none, G::Always, {}, Window::None, [this] { actAboutExecute(); } });
    addMenuAction(help, { u"actHelp"_s, u"Nápověda - Projekty"_s, none, G::Always, {}, Window::None, [this] {
                             openManual(u"KormidClient-Manual.pdf"_s);
                         } });
    addMenuAction(help,
        { u"actHelpContract"_s, u"Nápověda - Smlouvy se závazky"_s, none, G::Always, {}, Window::None,
            [this] { openManual(u"KormidClient-ManualSmlouvy.pdf"_s); } });
}

// Tells whether the catalog holds something to open for the entry, so that no enabled entry leads
// nowhere. Modal windows are looked up by the action's name, the two MDI windows have a factory of
// their own.
bool TfrmMain::windowAvailable(Window window, const QString& action) const
{
    const auto& catalog = TWindowCatalog::instance();
    switch (window) {
    case Window::None:
        return true;
    case Window::Modal:
        return catalog.modal(action) != nullptr;
    case Window::ProjectList:
        return static_cast<bool>(catalog.projectList);
    case Window::CapitalReport:
        return static_cast<bool>(catalog.capitalReport);
    }
    // Reached only by a value outside the enumeration, which counts as not available.
    return false;
}

// Works out each entry anew in three steps: the gate, then the rights, then the presence of the
// window. All three must agree. Nothing is remembered between calls, so it can be called as often
// as needed, and must be called after a login, a logout or a dialog that may change the state.
void TfrmMain::UpdateControls()
{
    const bool loggedIn = dmApp && dmApp->ServerConnected();
    // Rights are asked only when logged in, because the && stops before hasRights otherwise.
    const bool registersOpen = loggedIn && dmApp->hasRights(u"Role_I_Am_Contact"_s);
    for (const Rule& rule : m_rules) {
        bool enabled = false;
        switch (rule.gate) {
        case Gate::Always:
            enabled = true;
            break;
        case Gate::LoggedOut:
            enabled = !loggedIn;
            break;
        case Gate::LoggedIn:
            enabled = loggedIn;
            break;
        case Gate::Registers:
            enabled = registersOpen;
            break;
        }
        // A register declares its codes itself; the menu's own list holds for the other windows.
        const QStringList declared = TWindowCatalog::instance().modalRights(rule.action->objectName());
        const QStringList& anyOf = declared.isEmpty() ? rule.anyOf : declared;
        // An empty list leaves the gate's answer as it is. For actApproach with the menu's own
        // list, Role_Approach_Edit alone is enough once the gate is open.
        if (enabled && !anyOf.isEmpty())
            enabled = std::any_of(
                anyOf.begin(), anyOf.end(), [](const QString& code) { return dmApp->hasRights(code); });
        rule.action->setEnabled(enabled && windowAvailable(rule.window, rule.action->objectName()));
    }
    // Open cards carry controls of their own that depend on the same state, so they are updated
    // along with the menu.
    for (TProjectDetailForm* card : projectCards()) {
        try {
            card->UpdateControls();
        } catch (...) {
            // A card that fails to re-evaluate must not keep the others from it.
            logCaught(this, u"UpdateControls"_s);
        }
    }
}

// Gives null for an unknown name. Callers that trigger the result directly rely on createActions
// having made that action.
QAction* TfrmMain::action(const QString& name) const
{
    const auto it = m_actions.find(name);
    return it == m_actions.end() ? nullptr : it->second;
}

// The main window's MDI children: the single-instance windows, the project cards and the
// services through which the other windows open, reload and close them.
namespace {

// A dynamic property on the MDI frame holds its kind; the frame's class is the same for all of
// them and could not tell them apart.
const char* const kKindProperty = "kormidWindowKind";

} // namespace

// Returns the visible children of one kind, oldest first. The result is a list of its own, so
// callers can close windows while walking through it.
QList<QMdiSubWindow*> TfrmMain::childWindows(const char* kind) const
{
    QList<QMdiSubWindow*> found;
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        // A closed child lingers hidden until its deferred deletion; it no longer counts.
        if (sub->property(kKindProperty).toByteArray() == kind && !sub->isHidden())
            found << sub;
    }
    return found;
}

// Puts the widget into an MDI frame, which becomes its parent. Closing the frame deletes it
// together with the widget, so pointers to either must not be kept past that. The kind is set here
// because childWindows would not find the frame without it.
QMdiSubWindow* TfrmMain::addChild(QWidget* widget, const char* kind)
{
    QMdiSubWindow* const sub = m_mdiArea->addSubWindow(widget);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setProperty(kKindProperty, QByteArray(kind));
    // The area places a child before its opener sizes it: it is put wholly inside when it shows.
    platform::widgets::fitToArea(*sub);
    return sub;
}

void TfrmMain::closeChild(QMdiSubWindow* sub)
{
    // The window may refuse to close, in which case it stays open; callers must not assume that it
    // is gone.
    sub->close();
}

void TfrmMain::showChild(QMdiSubWindow* sub)
{
    // Activating a minimized window would leave it minimized, so it is restored first.
    if (sub->isMinimized())
        sub->showNormal();
    sub->show();
    m_mdiArea->setActiveSubWindow(sub);
}

QSize TfrmMain::clientSize() const
{
    // The frame's client area holds the status bar but not the menu.
    const QWidget* const menu = menuWidget();
    // A frame of 1020 by 629 with a visible menu 22 high gives 1020 by 607. A hidden or absent
    // menu takes nothing off.
    return size() - QSize(0, menu && menu->isVisible() ? menu->height() : 0);
}

// Keeps at most one window of the kind: an open one is brought forward, otherwise the factory
// makes one. An empty factory opens nothing.
void TfrmMain::showSingle(const char* kind, const TWindowCatalog::MdiWindow& create)
{
    const auto open = childWindows(kind);
    if (!open.isEmpty()) {
        showChild(open.first());
    } else if (create) {
        QMdiSubWindow* const sub = addChild(create(this), kind);
        // A geometry set on a minimized or maximized window would work against that state, so only
        // a normal one is placed. A client area of 1020 by 607 gives a window of 970 by 557 in the
        // upper left corner.
        if (!sub->isMinimized() && !sub->isMaximized()) {
            const QSize client = clientSize();
            sub->setGeometry(0, 0, client.width() - 50, client.height() - 50);
        }
        sub->show();
    }
    UpdateControls();
}

void TfrmMain::actProjectListExecute()
{
    showSingle(KindProjectList, TWindowCatalog::instance().projectList);
}

void TfrmMain::actCapitalReportExecute()
{
    showSingle(KindCapitalReport, TWindowCatalog::instance().capitalReport);
}

std::vector<TProjectDetailForm*> TfrmMain::projectCards() const
{
    std::vector<TProjectDetailForm*> cards;
    for (QMdiSubWindow* sub : childWindows(KindProjectCard)) {
        // The cast passes over a frame whose content is not a project card.
        if (auto* card = qobject_cast<TProjectDetailForm*>(sub->widget()))
            cards.push_back(card);
    }
    return cards;
}

// Project and version together identify a card, so two versions of one project can be open side by
// side.
TProjectDetailForm* TfrmMain::findCard(qint64 ID, qint64 IDVer) const
{
    for (TProjectDetailForm* card : projectCards()) {
        if (card->IDProject() == ID && card->IDVersion() == IDVer)
            return card;
    }
    return nullptr;
}

// Returns the card for this project and version: the open one brought to the front, or a new one.
// The result is null when the catalog has no factory for cards, so callers have to allow for that.
TProjectDetailForm* TfrmMain::openCard(qint64 ID, qint64 IDVer, bool asContract)
{
    if (TProjectDetailForm* card = findCard(ID, IDVer)) {
        // The parent of a card is the MDI frame that addChild put around it, and it is the frame
        // that is shown and activated.
        showChild(qobject_cast<QMdiSubWindow*>(card->parentWidget()));
        return card;
    }
    const auto& create = TWindowCatalog::instance().projectCard;
    if (!create)
        return nullptr;
    TProjectDetailForm* const card = create(this, ID, IDVer);
    // The method is called by name through the meta-object, so it must stay invokable under
    // exactly this name. It runs at once, before the sizes below are measured.
    if (asContract)
        QMetaObject::invokeMethod(card, "LookAsContract", Qt::DirectConnection);
    QMdiSubWindow* const sub = addChild(card, KindProjectCard);
    // The frame would take the card's size hint; the card opens at the size it chose, at least as
    // large as its fields need whole, within the area.
    const QSize frame = sub->sizeHint() - card->sizeHint();
    // WA_Resized tells that the card was given a size explicitly; without it size() would only be
    // a default, and the size hint is used.
    const QSize own = card->testAttribute(Qt::WA_Resized) ? card->size() : card->sizeHint();
    // A card of 800 by 500 with a minimum of 820 by 450 becomes 820 by 500. A frame of 10 by 30
    // makes that 830 by 530, and a viewport of 800 by 600 then limits it to 800 by 530.
    QSize size = own.expandedTo(card->minimumSizeHint()) + frame;
    // An area not yet shown has no final size, so it sets no limit.
    if (m_mdiArea->isVisible())
        size = size.boundedTo(m_mdiArea->viewport()->size());
    sub->resize(size);
    sub->show();
    return card;
}

void TfrmMain::openProjectList(qint64 ID, qint64 IDVer)
{
    openCard(ID, IDVer, false);
}

void TfrmMain::openContractList(qint64 ID, qint64 IDVer)
{
    openCard(ID, IDVer, true);
}

// Does nothing when that version is not open; a card opened later loads its data anew anyway.
void TfrmMain::updateCurrentProjectList(qint64 ID, qint64 IDVer)
{
    if (TProjectDetailForm* card = findCard(ID, IDVer))
        card->ReloadData();
}

void TfrmMain::updateOtherProjectList(qint64 ID, qint64 NoIDVer)
{
    for (TProjectDetailForm* card : projectCards()) {
        if (card->IDProject() == ID && card->IDVersion() != NoIDVer) {
            card->ReloadData();
            return;
        }
    }
}

// Closes each open version of the project, the newest card first. The cards are collected before
// the first one closes, so the loop does not depend on the area's changing list.
void TfrmMain::closeProjectList(qint64 ID)
{
    const auto cards = projectCards();
    for (auto it = cards.rbegin(); it != cards.rend(); ++it) {
        if ((*it)->IDProject() == ID)
            closeChild(qobject_cast<QMdiSubWindow*>((*it)->parentWidget()));
    }
}

// The list is opened through showSingle, so the first window found is the one that counts. Null
// means that none is open.
QWidget* TfrmMain::getProjectWindow() const
{
    const auto open = childWindows(KindProjectList);
    return open.isEmpty() ? nullptr : open.first()->widget();
}

void TfrmMain::updateProjectGrid()
{
    // The list is known here only as a QWidget, so its method is called by name through the
    // meta-object; renaming it there would break this call without a compile error.
    // updateContractGrid works the same way.
    if (QWidget* list = getProjectWindow())
        QMetaObject::invokeMethod(list, "UpdateProjectGrid", Qt::DirectConnection);
}

void TfrmMain::updateContractGrid()
{
    if (QWidget* list = getProjectWindow())
        QMetaObject::invokeMethod(list, "UpdateContractGrid", Qt::DirectConnection);
}

// Closes from the newest to the oldest, on a list taken beforehand. Windows of other kinds are not
// touched.
void TfrmMain::closeAll(const char* kind)
{
    const auto open = childWindows(kind);
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        closeChild(*it);
}

void TfrmMain::CloseAllProjectList()
{
    closeAll(KindProjectCard);
}

void TfrmMain::CloseAllCapitalReport()
{
    closeAll(KindCapitalReport);
}

void TfrmMain::CloseAllProjectReport()
{
    closeAll(KindReportPreview);
}

void TfrmMain::addReportPreview(QWidget* preview)
{
    // Each preview gets a window of its own, with no search for an open one. The window takes over
    // the widget and deletes it when closed.
    showChild(addChild(preview, KindReportPreview));
}

void TfrmMain::subscribe(TChangeNotifier& changes)
{
    // A window that fails to reload stays as it was: the change is already on the server.
    const auto guarded = [this](const char* name, auto&& act) {
        // Only standard exceptions stop here; they are logged under the given name, and the
        // remaining receivers of the signal still get it.
        try {
            act();
        } catch (const std::exception& e) {
            if (dmApp)
                dmApp->AddToLogError(this, QLatin1String(name), QString::fromUtf8(e.what()));
        }
    };
    // The handlers take a copy of guarded, because they run long after this method has returned.
    // Passing this as the context ends the connections when the window is destroyed.
    connect(
        &changes, &TChangeNotifier::versionChanged, this, [this, guarded](qint64 project, qint64 version) {
            guarded("updateCurrentProjectList", [&] { updateCurrentProjectList(project, version); });
        });
    connect(&changes, &TChangeNotifier::projectChanged, this, [this, guarded](qint64 project, qint64 except) {
        guarded("updateOtherProjectList", [&] { updateOtherProjectList(project, except); });
    });
    connect(&changes, &TChangeNotifier::projectRemoved, this, &TfrmMain::closeProjectList);
    connect(&changes, &TChangeNotifier::tableChanged, this, [this, guarded](TChangeNotifier::Table table) {
        // Contracts have a grid of their own; a change of another table refreshes the project
        // grid.
        if (table == TChangeNotifier::Table::Contracts)
            guarded("updateContractGrid", [&] { updateContractGrid(); });
        else
            guarded("updateProjectGrid", [&] { updateProjectGrid(); });
    });
    connect(&changes, &TChangeNotifier::cardRequested, this,
        [this](qint64 project, qint64 version, bool contract) { openCard(project, version, contract); });
    connect(&changes, &TChangeNotifier::allCardsClosing, this, &TfrmMain::CloseAllProjectList);
    connect(&changes, &TChangeNotifier::previewOffered, this, [this](QObject* preview) {
        // The notifier passes a plain QObject; one that is not a widget is ignored.
        if (auto* const widget = qobject_cast<QWidget*>(preview))
            addReportPreview(widget);
    });
}

void TfrmMain::closeProjectListWindow()
{
    closeAll(KindProjectList);
}

// The main window's login, logout and close sequences and the registers opened from its menu.
namespace {

bool loggedIn()
{
    return dmApp && dmApp->ServerConnected();
}

void runModal(const QString& action, QWidget* owner)
{
    // An action without a registered window does nothing here; UpdateControls normally keeps its
    // entry disabled.
    if (const auto* window = TWindowCatalog::instance().modal(action))
        (*window)(owner);
}

} // namespace

// Runs the login window and reads the outcome from the session, not from the dialog. After a
// successful login the code lists are created first, and then, for users with the contact right,
// the import queue is started and the project list opened.
void TfrmMain::actLoginExecute()
{
    runModal(u"actLogin"_s, this);
    // Needed before the project list is triggered further down: a disabled action ignores
    // trigger(), and until this call the action still has its logged-out state.
    UpdateControls();
    if (loggedIn()) {
        auto& catalog = TWindowCatalog::instance();
        // Lists that already exist are kept. A catalog without an exists function counts as having
        // none.
        if (catalog.codeLists.create && !(catalog.codeLists.exists && catalog.codeLists.exists()))
            catalog.codeLists.create(this);
        if (dmApp->hasRights(u"Role_I_Am_Contact"_s)) {
            if (catalog.importQueue.start)
                catalog.importQueue.start();
            action(u"actProjectList"_s)->trigger();
        }
    }
    UpdateControls();
}

// Used by logout and by closing the program, while the session is still up, so that a window can
// still reach the server as it closes. The project list goes last and is still there for a grid
// update while the cards close.
void TfrmMain::closeSessionWindows()
{
    CloseAllCapitalReport();
    CloseAllProjectReport();
    CloseAllProjectList();
    closeProjectListWindow();
}

// The order matters: windows and import queue stop using the connection before it is ended, the
// code lists go after that, and the menu is updated last, when the session reports itself logged
// out.
void TfrmMain::actLogoutExecute()
{
    closeSessionWindows();
    auto& catalog = TWindowCatalog::instance();
    if (catalog.importQueue.stop)
        catalog.importQueue.stop();
    disconnectSession();
    freeCodeLists();
    UpdateControls();
}

void TfrmMain::disconnectSession()
{
    if (!dmApp)
        return;
    dmApp->Disconnect();
}

void TfrmMain::freeCodeLists()
{
    auto& catalog = TWindowCatalog::instance();
    // The exists check makes repeated calls harmless, as after a logout followed by the
    // destructor. All three conditions are needed because the catalog's functions may be unset.
    if (catalog.codeLists.free && catalog.codeLists.exists && catalog.codeLists.exists())
        catalog.codeLists.free();
}

bool TfrmMain::queryClose()
{
    return platform::MessageBoxes::questionYesNo(
               dmApp ? dmApp->getMess(u"dmApp\\Close_question"_s) : QString())
        == platform::MessageBoxes::Yes;
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Asked before anything is closed, so that an answer other than Yes leaves windows and session
    // as they were.
    if (!queryClose()) {
        event->ignore();
        return;
    }
    // The import queue is left alone: its module stops its timer when the program frees it.
    closeSessionWindows();
    disconnectSession();
    // Takes the children that belong to none of the kinds closed above.
    m_mdiArea->closeAllSubWindows();
    event->accept();
}

// Opens the window and afterwards reloads the named cache, whether or not something was changed in
// the dialog. An empty loader name means that no cache depends on it.
void TfrmMain::showModal(const QString& action, const QString& cacheLoader)
{
    runModal(action, this);
    if (!cacheLoader.isEmpty()) {
        auto& reload = TWindowCatalog::instance().codeLists.reload;
        if (reload)
            reload(cacheLoader);
    }
    // The dialog may have changed the login state: a failed reconnect after a password change
    // leaves the user logged out.
    UpdateControls();
}

void TfrmMain::actOrganizationExecute()
{
    runModal(u"actOrganization"_s, this);
    {
        // The reload may fail; the screen cursor goes back to the default arrow in any case.
        struct DefaultAfter {
            // Runs at the end of the enclosing block, before UpdateControls, and also when the
            // reload throws.
            ~DefaultAfter() { platform::ScreenCursor::set(platform::ScreenCursor::Shape::Default); }
        } cursor;
        auto& reload = TWindowCatalog::instance().codeLists.reload;
        if (reload)
            reload(u"loadOrganizations"_s);
    }
    UpdateControls();
}

void TfrmMain::actNotificationExecute()
{
    runModal(u"actNotification"_s, this);
}

void TfrmMain::actClearUserSettingsExecute()
{
    // Guarded pointers, because a window may be deleted while the others close; its entry then
    // turns null and is skipped. A window that refused to close is still visible and listed, so
    // the loop below leaves it alone.
    QList<QPointer<QMdiSubWindow>> open;
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList())
        open << sub;
    m_mdiArea->closeAllSubWindows();
    // Closed windows go later and save their layout as they go: free them before the wipe.
    for (const QPointer<QMdiSubWindow>& sub : open)
        if (sub && (sub->isHidden() || !m_mdiArea->subWindowList().contains(sub.data())))
            delete sub.data();
    // Comes last: a window freed after the wipe would write its layout back.
    platform::clearUserStorage();
}

// ExeDir() is joined to the name directly, so it has to end in a separator; applicationDirPath()
// has none, which is why one is added there.
void TfrmMain::openManual(const QString& fileName)
{
    // A manual that is not there, or that nothing opens, is said so rather than shown as nothing.
    const QString path = (dmApp ? dmApp->ExeDir() : QCoreApplication::applicationDirPath() + u'/') + fileName;
    // Checked first so that a missing file gets a message with its path, apart from the case where
    // no program opens it.
    if (!QFileInfo(path).isFile())
        platform::MessageBoxes::warning(
            u"Příručka není k dispozici: soubor %1 nebyl nalezen."_s.arg(QDir::toNativeSeparators(path)));
    else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        platform::MessageBoxes::warning(u"Příručku %1 se nepodařilo otevřít."_s.arg(path));
}

void TfrmMain::actAboutExecute()
{
    // The adjacent literals are joined before the suffix applies, so arg() works on the whole
    // text. Title and version are filled in together, and a percent sign in the title is not read
    // as a placeholder.
    QMessageBox about(QMessageBox::NoIcon, u"O aplikaci Kormid"_s,
        u"<b>%1</b><br>Verze %2<br><br>© Statutární město Kormid, odbor informatiky<br>"
        "<a href=\"mailto:podpora@kormid.example\">podpora@kormid.example</a><br>"
        "<a href=\"https://www.kormid.example\">www.kormid.example</a>"_s.arg(
            caption(), platform::fileVersion()),
        QMessageBox::Ok, this);
    about.setObjectName(u"dlgAbout"_s);
    about.setTextFormat(Qt::RichText);
    about.exec();
}
