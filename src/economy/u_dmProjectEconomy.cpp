#include "economy/u_dmProjectEconomy.h"

#include "app/u_dmAppSession.h"
#include "economy/u_ProjectEcoKinds.h"
#include "registers/u_RegisterErrors.h"
#include "registers/u_dmRegister.h"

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
        // Every store's filter first, then every order, each in the kinds' order and the
        // overview last.
        for (TdmRegister* list : m_lists)
            list->resetFilter();
        m_overview->resetFilter();
        for (TdmRegister* list : m_lists)
            list->resetOrder();
        m_overview->resetOrder();
    });
}

TdmRegister* TdmProjectEconomy::list(const QString& infix) const
{
    const std::optional<size_t> i = economy::ecoKindIndex(infix);
    return i ? m_lists[*i] : nullptr;
}
