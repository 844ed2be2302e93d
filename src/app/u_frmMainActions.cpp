// The main window's menu, its actions and their enabling rules.
#include "app/u_ProjectDetailForm.h"
#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "app/u_frmMain.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

using namespace Qt::StringLiterals;

namespace {

// Each menu entry is written once as an ActionSpec. addMenuAction turns it into a QAction and
// records a Rule with its gate, right codes and window kind. UpdateControls later walks those
// rules and recomputes the enabled states from the session, the user's rights and the window
// catalog. A new QAction starts out enabled, so UpdateControls has to run after createActions and
// again whenever the login or the rights change. The action name ties the parts together: it is
// the object name, the key for action() and the key for looking up modal windows and their rights
// in the catalog.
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
    // Works for a menu bar and for a menu alike, since both offer addMenu(title). The parent owns
    // the result, so nobody has to delete it.
    QMenu* const menu = parent->addMenu(title);
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(name));
    return menu;
}

} // namespace

// Names must be unique. A second spec with the same name would replace the entry in m_actions, and
// action() would then find just the later one, although both would stay in the menu and in
// m_rules.
QAction* TfrmMain::addMenuAction(QMenu* menu, const ActionSpec& spec)
{
    auto* const act = new QAction(spec.caption, this);
    act->setObjectName(spec.name);
    act->setStatusTip(spec.hint);
    // Without a hint the tooltip is the caption minus its mnemonic marks: "Změna &hesla" gives
    // "Změna hesla". The caption is copied first because remove() changes the string in place.
    act->setToolTip(spec.hint.isEmpty() ? QString(spec.caption).remove(QLatin1Char('&')) : spec.hint);
    menu->addAction(act);
    m_actions[spec.name] = act;
    // The rule takes its own copies of the gate, codes and window, because the spec is usually a
    // temporary that ends with the call.
    m_rules.push_back({ act, spec.gate, spec.anyOf, spec.window });
    // An empty std::function is not connected, since calling it on a click would throw. With this
    // as the context object the connection ends together with the window.
    if (spec.execute)
        connect(act, &QAction::triggered, this, spec.execute);
    return act;
}

// Meant to run once per window, as a second call would append the menus and rules again. The name
// in a spec and the one passed to modal() must be the same, or the entry would be enabled by one
// catalog window and ask showModal for another.
void TfrmMain::createActions()
{
    using G = Gate;
    // Registers opened from the menu: modal, owned by the main window, some reload the cache.
    auto modal = [this](const char* action, const char* loader = nullptr) {
        // The names are turned into QStrings and captured by value because the returned handler
        // outlives this function. A missing loader reaches showModal as an empty string.
        const QString name = QLatin1String(action);
        const QString cacheLoader = loader ? QLatin1String(loader) : QString();
        return [this, name, cacheLoader] { showModal(name, cacheLoader); };
    };
    // Stands for "no hint": the status tip stays empty and the tooltip falls back to the caption.
    const QString none;

    QMenu* const connection = namedMenu(menuBar(), u"Spojení"_s, "miConnection");
    addMenuAction(connection,
        { u"actLogin"_s, u"Přihlásit"_s, u"Přihlásit k serveru"_s, G::LoggedOut, {}, Window::Modal,
            [this] { actLoginExecute(); } });
    addMenuAction(connection,
        { u"actLogout"_s, u"Odhlásit"_s, u"Odhlášení ze serveru"_s, G::LoggedIn, {}, Window::None,
            [this] { actLogoutExecute(); } });
    connection->addSeparator();
    // close() sends a close event, so this exit passes through closeEvent like the window's own
    // close button.
    addMenuAction(
        connection, { u"actFinish"_s, u"Konec"_s, none, G::Always, {}, Window::None, [this] { close(); } });

    QMenu* const projects = namedMenu(menuBar(), u"Projekty/Plány"_s, "miProjects");
    addMenuAction(projects,
        { u"actProjectList"_s, u"Seznam &projektů"_s, u"Seznam projektů"_s, G::Registers, {},
            Window::ProjectList, [this] { actProjectListExecute(); } });
    projects->addSeparator();
    addMenuAction(projects,
        { u"actStrategicPlain"_s, u"&Strategický plán"_s, u"Strategický plán "_s, G::Registers,
            codes({ "Role_Strategic_Plan_New", "Role_Strategic_Plan_Edit", "Role_Strategic_Plan_Delete",
                "Role_Strategic_Plan_Domain_New", "Role_Strategic_Plan_Domain_Edit",
                "Role_Strategic_Plan_Domain_Delete", "Role_Strategic_Plan_Goal_New",
                "Role_Strategic_Plan_Goal_Edit", "Role_Strategic_Plan_Goal_Delete",
                "Role_Strategic_Plan_Action_New", "Role_Strategic_Plan_Action_Edit",
                "Role_Strategic_Plan_Action_Delete", "Role_Admin" }),
            Window::Modal, modal("actStrategicPlain") });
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
    // Has its own handler instead of modal(), yet keeps Window::Modal, so it still needs a catalog
    // window registered under this name.
    addMenuAction(codeLists,
        { u"actOrganization"_s, u"Organizace"_s, none, G::Registers, {}, Window::Modal,
            [this] { actOrganizationExecute(); } });
    // Gated by LoggedIn, so unlike the Registers entries around it this one does not need
    // Role_I_Am_Contact.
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

    // The menu bar shows menus in the order they are added, so this call stands before the help
    // menu is created.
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

bool TfrmMain::windowAvailable(Window window, const QString& action) const
{
    const auto& catalog = TWindowCatalog::instance();
    switch (window) {
    case Window::None:
        return true;
    case Window::Modal:
        return catalog.modal(action) != nullptr;
    case Window::ProjectList:
        // The cast asks whether the catalog entry is filled in, without calling it.
        return static_cast<bool>(catalog.projectList);
    case Window::CapitalReport:
        return static_cast<bool>(catalog.capitalReport);
    }
    // Reached just for a value outside the enumeration, which then counts as unavailable.
    return false;
}

void TfrmMain::UpdateControls()
{
    const bool loggedIn = dmApp && dmApp->ServerConnected();
    // Asked after loggedIn, which also guards against a null dmApp. Without this right the
    // Registers entries stay disabled, even for a user who holds Role_Admin.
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
        // Declared codes replace the menu's list and are not merged with it: if the catalog
        // declares one code for actContact, the four listed in the menu no longer count. Both
        // operands are const lists, so the reference binds without a copy.
        const QStringList& anyOf = declared.isEmpty() ? rule.anyOf : declared;
        // One matching code is enough, and an empty list asks for no further right. Codes can
        // narrow what the gate allows but never open an entry the gate has closed.
        if (enabled && !anyOf.isEmpty())
            enabled = std::any_of(
                anyOf.begin(), anyOf.end(), [](const QString& code) { return dmApp->hasRights(code); });
        // The window check comes last: with Role_I_Am_Contact and Role_Financial_Source_Edit,
        // actFinancial is still disabled if its window is not in the catalog.
        rule.action->setEnabled(enabled && windowAvailable(rule.window, rule.action->objectName()));
    }
    // Open project cards are refreshed in the same pass, so a change of rights reaches them
    // together with the menu.
    for (TProjectDetailForm* card : projectCards()) {
        try {
            card->UpdateControls();
        } catch (...) {
            // A card that fails to re-evaluate must not keep the others from it.
        }
    }
}

// Returns null for an unknown name, so callers must check. Menus made by namedMenu are not found
// here, because they are not entered in m_actions.
QAction* TfrmMain::action(const QString& name) const
{
    const auto it = m_actions.find(name);
    return it == m_actions.end() ? nullptr : it->second;
}
