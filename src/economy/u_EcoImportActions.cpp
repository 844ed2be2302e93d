#include "economy/u_EcoImportActions.h"

#include "app/u_ProjectDetailForm.h"
#include "app/u_dmApp.h"
#include "economy/u_dmQueue.h"
#include "economy/u_frmProjectEcoDocs.h"
#include "platform/DataSet.h"
#include "platform/FormatSettings.h"
#include "registers/u_RegisterErrors.h"
#include "registers/u_frmRegister.h"
#include "server/u_ServerClass.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

template <class Proxy> TEcoImportActions::Kind kindOf(const QString& infix)
{
    return { infix, infix.toUpper(),
        [](platform::ServerChannel& channel, qint64 project) { Proxy(channel).importEcoDocs(project); },
        [](platform::ServerChannel& channel, qint64 project) {
            return Proxy(channel).getLastImport(project);
        } };
}

QAction* action(QObject* owner, const QString& name, const QString& caption)
{
    auto* a = new QAction(caption, owner);
    a->setObjectName(name);
    a->setToolTip(caption);
    return a;
}

} // namespace

const std::vector<TEcoImportActions::Kind>& TEcoImportActions::kinds()
{
    static const std::vector<Kind> list = { kindOf<TdsnProjectEcoConClient>(u"Con"_s),
        kindOf<TdsnProjectEcoOrdClient>(u"Ord"_s), kindOf<TdsnProjectEcoBilClient>(u"Bil"_s),
        kindOf<TdsnProjectEcoTdiClient>(u"Tdi"_s), kindOf<TdsnProjectEcoTdoClient>(u"Tdo"_s),
        kindOf<TdsnProjectEcoDinClient>(u"Din"_s), kindOf<TdsnProjectEcoDouClient>(u"Dou"_s),
        kindOf<TdsnProjectEcoTrdClient>(u"Trd"_s), kindOf<TdsnProjectEcoBudClient>(u"Bud"_s),
        kindOf<TdsnProjectEcoAssClient>(u"Ass"_s), kindOf<TdsnProjectEcoDabClient>(u"Dab"_s) };
    return list;
}

const TEcoImportActions::Kind* TEcoImportActions::kind(const QString& infix)
{
    for (const Kind& k : kinds()) {
        if (k.infix == infix)
            return &k;
    }
    return nullptr;
}

TEcoImportActions::TEcoImportActions(TProjectDetailForm* tab, ImportedContract currentContract)
    : QObject(tab)
    , m_tab(tab)
    , m_currentContract(std::move(currentContract))
    , actEcoAllLoad(action(
          this, u"actEcoAllLoad"_s, u"Načíst položky z ekonomického systému pro všechny typy dokladů"_s))
    , actShowDocs(action(this, u"actShowDocs"_s, u"Zobrazit dokumenty"_s))
{
    setObjectName(u"EcoImportActions"_s);
    for (const Kind& k : kinds()) {
        QAction* load = action(this, u"actEco%1Load"_s.arg(k.infix),
            u"Načíst položky z ekonomického systému pro tento  typ dokladu"_s);
        connect(load, &QAction::triggered, this, [this, &k] { importKind(k); });
        m_load.push_back(load);
        auto* box = new QLineEdit(tab);
        box->setObjectName(u"edtEco%1LastUpdate"_s.arg(k.infix));
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::ClickFocus);
        box->setToolTip(u"Poslední načtení z ekonomického systému"_s);
        m_lastUpdate.push_back(box);
    }
    connect(actEcoAllLoad, &QAction::triggered, this, &TEcoImportActions::importAll);
    connect(actShowDocs, &QAction::triggered, this, &TEcoImportActions::showDocuments);
    UpdateControls();
}

TEcoImportActions::ImportedContract TEcoImportActions::currentImportedRow(const platform::DataSet* contracts)
{
    return [table = QPointer<const platform::DataSet>(contracts)]() -> std::optional<qint64> {
        if (!table || table->recNo() <= 0 || table->value(u"ID_DOC"_s).toLongLong() == 0)
            return std::nullopt;
        return table->value(u"ID"_s).toLongLong();
    };
}

QAction* TEcoImportActions::load(const QString& infix) const
{
    for (size_t i = 0; i < kinds().size(); ++i) {
        if (kinds()[i].infix == infix)
            return m_load[i];
    }
    return nullptr;
}

QLineEdit* TEcoImportActions::lastUpdate(const QString& infix) const
{
    for (size_t i = 0; i < kinds().size(); ++i) {
        if (kinds()[i].infix == infix)
            return m_lastUpdate[i];
    }
    return nullptr;
}

void TEcoImportActions::addTo(QToolBar* toolbar, const QString& infix) const
{
    toolbar->addAction(load(infix));
    toolbar->addAction(actEcoAllLoad);
    if (infix == QLatin1String("Con"))
        toolbar->addAction(actShowDocs);
}

void TEcoImportActions::addTo(QMenu* popup, const QString& infix) const
{
    popup->addAction(load(infix));
    popup->addAction(actEcoAllLoad);
}

void TEcoImportActions::showLastImport(platform::ServerChannel& channel, const QString& infix)
{
    const Kind* k = kind(infix);
    setLastImport(infix, k->lastImport(channel, m_tab->IDProject()));
}

void TEcoImportActions::setLastImport(const QString& infix, const platform::DateTime& time)
{
    QLineEdit* box = lastUpdate(infix);
    box->setText(time.toDays() > 0 ? platform::FormatSettings::current().dateTimeToText(time) : QString());
}

void TEcoImportActions::UpdateControls()
{
    const bool mayImport = m_tab->Editable() && dmApp && dmApp->EconomyEnabled()
        && m_tab->CanEditProjectEconomy() && m_tab->CanEditProject();
    const qint64 project = m_tab->IDProject();
    // Without the queue nobody can tell whether an import is outstanding: it counts as one.
    for (size_t i = 0; i < kinds().size(); ++i)
        m_load[i]->setEnabled(mayImport && dmQueue && !dmQueue->isEcoDocExecute(project, kinds()[i].code));
    actEcoAllLoad->setEnabled(mayImport && dmQueue && !dmQueue->isEcoExecute(project));
    actShowDocs->setEnabled(m_currentContract && m_currentContract().has_value());
}

void TEcoImportActions::importKind(const Kind& k)
{
    if (!load(k.infix)->isEnabled() || !dmApp)
        return;
    const bool asked = registers::guarded(*dmApp, m_tab, u"actEco%1LoadExecute"_s.arg(k.infix), [&] {
        TConnectionBracket bracket(*dmApp);
        k.import(bracket.channel(), m_tab->IDProject());
        bracket.stop();
    });
    if (asked && dmQueue)
        dmQueue->newTask(m_tab->IDProject(), k.code, m_tab->ProjectID());
    m_tab->UpdateControls();
    UpdateControls();
}

void TEcoImportActions::importAll()
{
    if (!actEcoAllLoad->isEnabled() || !dmApp)
        return;
    const bool asked = registers::guarded(*dmApp, m_tab, u"actEcoAllLoadExecute"_s, [&] {
        TConnectionBracket bracket(*dmApp);
        TdsnQueueClient(bracket.channel()).importEcoDocs(m_tab->IDProject());
        bracket.stop();
    });
    if (asked && dmQueue)
        dmQueue->newTaskAll(m_tab->IDProject(), m_tab->ProjectID());
    m_tab->UpdateControls();
    UpdateControls();
}

void TEcoImportActions::showDocuments()
{
    const std::optional<qint64> contract = m_currentContract ? m_currentContract() : std::nullopt;
    if (!contract)
        return;
    TfrmProjectEcoDocs window(m_tab, *contract);
    registers::execModal(window);
}
