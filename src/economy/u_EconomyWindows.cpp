#include "economy/u_EconomyWindows.h"

#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "economy/u_frmProjectEcoAll.h"
#include "economy/u_frmProjectEconomy.h"

using namespace Qt::StringLiterals;

void registerEconomyWindows()
{
    auto& tabs = TWindowCatalog::instance().projectTabs;
    tabs[u"TfrmProjectEconomy"_s] = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectEconomy(*dmApp, owner, ID, IDVer);
    };
    tabs[u"TfrmProjectEcoAll"_s] = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectEcoAll(*dmApp, owner, ID, IDVer);
    };
}
