/*
 * Shows one tab per kind of economy document, each a register view on the list that
 * TdmProjectEconomy holds for that kind. Tabs and m_views are filled in the order of ecoKinds, so
 * an index from ecoKindIndex or the tab widget also finds the view. Callers add their own actions
 * to one page or all; UpdateControls refreshes these together with the views.
 */
#include "economy/u_frmProjectEconomy.h"

#include "app/u_dmAppSession.h"
#include "economy/u_ProjectEcoKinds.h"
#include "economy/u_dmProjectEconomy.h"
#include "platform/widgets/PaintNow.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dmRegister.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmProjectEconomy::TfrmProjectEconomy(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer)
    : TProjectDetailForm(Owner, ID, IDVer)
    , m_app(app)
    , m_dmData(new TdmProjectEconomy(app, this, ID, IDVer))
    , m_pages(new QTabWidget(this))
{
    setObjectName(u"frmProjectEconomy"_s);
    setWindowTitle(u"Ekonomické doklady"_s);
    m_pages->setObjectName(u"pgcProjectEconomy"_s);
    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    for (const economy::EcoKind& kind : economy::ecoKinds()) {
        auto* const view = new TRegisterView(
            kind.declaration, app, m_pages, { ID, IDVer, this, false, m_dmData->list(kind.infix) });
        view->setObjectName(u"tsEco"_s + kind.infix);
        QAction* const exportAction = view->action(registers::Export);
        // This separator before Export is the fixed anchor for added actions: addTo inserts in
        // front of it, so they keep the order they were added in.
        QAction* const end = view->toolbar()->insertSeparator(exportAction);
        // On an empty list a double click asks for a new document.
        view->setDoubleClick([view] {
            if (!view->dmData()->md()->isEmpty())
                return false;
            if (QAction* create = view->action(registers::New); create && create->isEnabled())
                create->trigger();
            return true;
        });
        // The tab's own actions follow every scroll and page load of any list.
        connect(
            view->dmData(), &TdmRegister::updateControlsRequested, this, &TfrmProjectEconomy::UpdateControls);
        m_pages->addTab(view, kind.page);
        m_views.push_back({ view, end });
    }

    // Must come before the first moveTo, or page one would be read with a filter or order left in
    // the store.
    m_dmData->initModule();
    m_pages->setCurrentIndex(0);
    m_views.front().view->moveTo(1);
    // Connected only now, because adding the first tab already changes the current index and would
    // read a page before initModule.
    connect(m_pages, &QTabWidget::currentChanged, this, &TfrmProjectEconomy::pageChanged);
    // Until this is set, UpdateControls ignores requests the lists send during construction.
    m_built = true;
    UpdateControls();
}

TfrmProjectEconomy::~TfrmProjectEconomy()
{
    for (const Page& page : m_views)
        page.view->saveLayout();
}

TRegisterView* TfrmProjectEconomy::view(const QString& infix) const
{
    const std::optional<size_t> i = economy::ecoKindIndex(infix);
    // An unknown infix gives null; the size check covers pages not built yet.
    return i && *i < m_views.size() ? m_views[*i].view : nullptr;
}

void TfrmProjectEconomy::pageChanged(int index)
{
    // The page shown reads its first page afresh; the others stay as they are.
    if (index >= 0 && size_t(index) < m_views.size())
        m_views[size_t(index)].view->moveTo(1);
    UpdateControls();
}

// Reads nothing from the server; lists load when their tab is shown.
void TfrmProjectEconomy::ReloadData()
{
    platform::widgets::paintNow(this);
    UpdateControls();
}

void TfrmProjectEconomy::UpdateControls()
{
    if (!m_built)
        return;
    for (const Page& page : m_views)
        page.view->UpdateControls();
    // An action added without a condition is always enabled.
    for (const Extra& extra : m_extras)
        extra.action->setEnabled(!extra.enabled || extra.enabled());
}

void TfrmProjectEconomy::addTo(Page& page, QAction* action, bool inPopup)
{
    // The first extra of a page brings its own separator: adding A, then B gives separator, A, B,
    // anchor, Export.
    if (!page.hasExtra) {
        page.view->toolbar()->insertSeparator(page.extraEnd);
        if (inPopup)
            page.view->popupMenu()->addSeparator();
        page.hasExtra = true;
    }
    page.view->toolbar()->insertAction(page.extraEnd, action);
    if (inPopup)
        page.view->popupMenu()->addAction(action);
}

void TfrmProjectEconomy::addPageAction(
    const QString& infix, QAction* action, std::function<bool()> enabled, bool inPopup)
{
    if (const std::optional<size_t> i = economy::ecoKindIndex(infix))
        addTo(m_views[*i], action, inPopup);
    // Only the pointer is kept, so the action must outlive the form's updates. With an unknown
    // infix it lands on no page but is still enabled and disabled.
    m_extras.push_back({ action, std::move(enabled) });
    UpdateControls();
}

void TfrmProjectEconomy::addSharedAction(QAction* action, std::function<bool()> enabled, bool inPopup)
{
    for (Page& page : m_views)
        addTo(page, action, inPopup);
    // All pages share the one action, so it is recorded once and its state shows everywhere.
    m_extras.push_back({ action, std::move(enabled) });
    UpdateControls();
}
