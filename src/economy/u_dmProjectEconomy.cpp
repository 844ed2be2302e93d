#include "economy/u_dmProjectEconomy.h"

#include "app/u_dmAppSession.h"
#include "economy/u_ProjectEcoKinds.h"
#include "toolkit/u_RegisterErrors.h"
#include "toolkit/u_dmRegister.h"

#include <vector>

using namespace Qt::StringLiterals;

TdmProjectEconomy::TdmProjectEconomy(TdmAppSession& app, QObject* Owner, qint64 ID, qint64 IDVer)
    : QObject(Owner)
    , m_app(app)
    , _iIDProject(ID)
    , _iIDVersion(IDVer)
    , m_overview(new TdmRegister(economy::ecoOverview(), app, this, ID, IDVer))
{
    setObjectName(u"dmProjectEconomy"_s);
    for (const economy::EcoKind& kind : economy::ecoKinds())
        m_lists.push_back(new TdmRegister(kind.declaration, app, this, ID, IDVer));
}

void TdmProjectEconomy::initModule()
{
    // One connection for all twelve stores; the first failure ends the reset and is reported once.
    registers::guarded(m_app, this, u"initModule"_s, [&] {
        TConnectionBracket bracket(m_app);
        // Every store's filter first, then every order, both in this order with the overview last.
        std::vector<TdmRegister*> stores;
        for (const char* infix :
            { "Con", "Ord", "Bil", "Tdo", "Tdi", "Dou", "Din", "Dab", "Trd", "Bud", "Ass" })
            if (TdmRegister* kind = list(QLatin1String(infix)))
                stores.push_back(kind);
        stores.push_back(m_overview);
        for (TdmRegister* store : stores)
            store->resetFilter();
        for (TdmRegister* store : stores)
            store->resetOrder();
    });
}

TdmRegister* TdmProjectEconomy::list(const QString& infix) const
{
    const std::optional<size_t> i = economy::ecoKindIndex(infix);
    return i ? m_lists[*i] : nullptr;
}
