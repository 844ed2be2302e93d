/*
 * Registers the economy part with the rest of the program: the overview's declaration, factories
 * for the two project tabs and the import queue's start and stop. The factories dereference dmApp
 * when a tab is created, so it must exist by then, though not yet at registration.
 */
#include "economy/u_EconomyWindows.h"

#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "economy/u_EcoImportActions.h"
#include "economy/u_ProjectEcoKinds.h"
#include "economy/u_dmQueue.h"
#include "economy/u_frmProjectEcoAll.h"
#include "economy/u_frmProjectEconomy.h"
#include "toolkit/u_Registers.h"

using namespace Qt::StringLiterals;

void registerEconomyWindows()
{
    registers::addDeclaredRegisters({ &economy::ecoOverview() });
    auto& catalog = TWindowCatalog::instance();
    auto& tabs = catalog.projectTabs;
    tabs[u"TfrmProjectEconomy"_s] = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        auto* tab = new TfrmProjectEconomy(*dmApp, owner, ID, IDVer);
        TEcoImportActions::plugInto(*tab);
        return tab;
    };
    tabs[u"TfrmProjectEcoAll"_s] = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectEcoAll(*dmApp, owner, ID, IDVer);
    };
    // dmQueue is looked up at each call, not captured, so the queue may be created later or be
    // absent.
    catalog.importQueue.start = [] {
        if (dmQueue)
            dmQueue->Start();
    };
    catalog.importQueue.stop = [] {
        if (dmQueue)
            dmQueue->Stop();
    };
}
