/*
 * Puts the import actions on the economy tab and carries them out. plugInto registers each action
 * together with a rule that the tab evaluates when it updates its controls. A triggered import
 * checks its rule again, sends the request inside registers::guarded, enters a task in dmQueue if
 * the request went through, and then makes the tab update itself. The rules combine the tab's
 * rights, the economy switch of dmApp and the tasks dmQueue knows of.
 */
#include "economy/u_EcoImportActions.h"

#include "app/u_dmApp.h"
#include "economy/u_ProjectEcoKinds.h"
#include "economy/u_dmQueue.h"
#include "economy/u_frmProjectEcoDocs.h"
#include "economy/u_frmProjectEconomy.h"
#include "platform/DataSet.h"
#include "server/u_ServerClass.h"
#include "toolkit/u_RegisterErrors.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dmRegister.h"
#include "toolkit/u_frmRegister.h"

#include <QAction>

using namespace Qt::StringLiterals;

namespace {

// The toolbar shows the short text; the caption is the hint.
QAction* action(QObject* owner, const QString& name, const QString& caption, const QString& shortText)
{
    auto* a = new QAction(caption, owner);
    a->setObjectName(name);
    a->setToolTip(caption);
    a->setIconText(shortText);
    return a;
}

} // namespace

TEcoImportActions* TEcoImportActions::plugInto(TfrmProjectEconomy& tab)
{
    // The constructor makes the object a child of the tab, so the pointer captured by the rules
    // below lives as long as the tab does.
    auto* actions = new TEcoImportActions(tab);
    const auto& kinds = economy::ecoKinds();
    // The constructor fills m_load from the same list, so index i means the same kind in both.
    for (size_t i = 0; i < kinds.size(); ++i)
        tab.addPageAction(kinds[i].infix, actions->m_load[i],
            [actions, code = kinds[i].code] { return actions->loadEnabled(code); });
    tab.addSharedAction(actions->actEcoAllLoad, [actions] { return actions->loadAllEnabled(); });
    tab.addPageAction(
        u"Con"_s, actions->actShowDocs, [actions] { return actions->importedContract().has_value(); }, false);
    return actions;
}

TEcoImportActions::TEcoImportActions(TfrmProjectEconomy& tab)
    : QObject(&tab)
    , m_tab(tab)
    , actEcoAllLoad(action(this, u"actEcoAllLoad"_s,
          u"Načíst položky z ekonomického systému pro všechny typy dokladů"_s, u"Načíst vše"_s))
    , actShowDocs(action(this, u"actShowDocs"_s, u"Zobrazit dokumenty"_s, u"Dokumenty"_s))
{
    setObjectName(u"EcoImportActions"_s);
    for (const economy::EcoKind& kind : economy::ecoKinds()) {
        // The infix goes into the object name: "Con" gives actEcoConLoad.
        QAction* load = action(this, u"actEco%1Load"_s.arg(kind.infix),
            u"Načíst položky z ekonomického systému pro tento  typ dokladu"_s, u"Načíst"_s);
        // Both texts are captured by value because the import needs each: the infix names the
        // server module, the code names the task in the queue.
        connect(load, &QAction::triggered, this,
            [this, infix = kind.infix, code = kind.code] { importKind(infix, code); });
        m_load.push_back(load);
    }
    connect(actEcoAllLoad, &QAction::triggered, this, &TEcoImportActions::importAll);
    connect(actShowDocs, &QAction::triggered, this, &TEcoImportActions::showDocuments);
}

QAction* TEcoImportActions::load(const QString& infix) const
{
    const std::optional<size_t> i = economy::ecoKindIndex(infix);
    // An infix outside ecoKinds gives null, which the caller has to expect.
    return i ? m_load[*i] : nullptr;
}

void TEcoImportActions::requestImport(platform::ServerChannel& channel, const QString& infix, qint64 project)
{
    // Every kind's module answers the same import method.
    platform::ServerMethodClient module(channel, u"TdsnProjectEco"_s + infix);
    // For the infix "Con" the module is TdsnProjectEcoCon. No result is expected; the import's
    // progress is followed through dmQueue.
    module.run("importEcoDocs", { platform::MethodValue(project) }, platform::ResultKind::None);
}

bool TEcoImportActions::mayImport() const
{
    // Both edit rights are required here, whereas the row actions of a page accept either of them.
    // dmApp is tested before it is used.
    return m_tab.Editable() && dmApp && dmApp->EconomyEnabled() && m_tab.CanEditProjectEconomy()
        && m_tab.CanEditProject();
}

// Without the queue nobody can tell whether an import is outstanding: it counts as one.
bool TEcoImportActions::loadEnabled(const QString& code) const
{
    return mayImport() && dmQueue && !dmQueue->isEcoDocExecute(m_tab.IDProject(), code);
}

bool TEcoImportActions::loadAllEnabled() const
{
    // Asks about the project as a whole, without a code, where loadEnabled asks about one kind.
    return mayImport() && dmQueue && !dmQueue->isEcoExecute(m_tab.IDProject());
}

std::optional<qint64> TEcoImportActions::importedContract() const
{
    const economy::EcoKind* contracts = economy::ecoKind(u"Con"_s);
    const TRegisterView* view = m_tab.view(u"Con"_s);
    if (!contracts || !view)
        return std::nullopt;
    const platform::DataSet* rows = view->dmData()->md();
    // A record number of 0 or less means there is no current row, so it is tested before the
    // import mark is read.
    if (rows->recNo() <= 0
        || !economy::importedRow(*contracts, [rows](const QString& column) { return rows->value(column); }))
        return std::nullopt;
    return rows->value(u"ID"_s).toLongLong();
}

void TEcoImportActions::importKind(const QString& infix, const QString& code)
{
    // The situation may have changed since the controls were last updated. A true answer also
    // guarantees that dmApp and dmQueue, dereferenced below, are not null.
    if (!loadEnabled(code))
        return;
    const bool asked = registers::guarded(*dmApp, &m_tab, u"actEco%1LoadExecute"_s.arg(infix), [&] {
        TConnectionBracket bracket(*dmApp);
        requestImport(bracket.channel(), infix, m_tab.IDProject());
        bracket.stop();
    });
    // A task is entered after a successful request alone; otherwise the kind would count as being
    // imported although the server was not asked.
    if (asked)
        dmQueue->newTask(m_tab.IDProject(), code, m_tab.ProjectID());
    // Runs after a failure too, so that the actions match the queue in either case.
    m_tab.UpdateControls();
}

void TEcoImportActions::importAll()
{
    if (!loadAllEnabled())
        return;
    const bool asked = registers::guarded(*dmApp, &m_tab, u"actEcoAllLoadExecute"_s, [&] {
        TConnectionBracket bracket(*dmApp);
        TdsnQueueClient(bracket.channel()).importEcoDocs(m_tab.IDProject());
        bracket.stop();
    });
    if (asked)
        dmQueue->newTaskAll(m_tab.IDProject(), m_tab.ProjectID());
    m_tab.UpdateControls();
}

void TEcoImportActions::showDocuments()
{
    const std::optional<qint64> contract = importedContract();
    if (!contract)
        return;
    // The window lives on the stack, which is enough because execModal returns after it has
    // closed.
    TfrmProjectEcoDocs window(&m_tab, *contract);
    registers::execModal(window);
}
