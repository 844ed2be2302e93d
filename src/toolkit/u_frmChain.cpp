/*
 * Builds a dialog of lists in which each level after the first follows the one above it as its
 * master. The constructor creates the views from the top down, wires picks and double clicks,
 * resets stores, runs the caller's hook and then loads the top list. Lower levels load when their
 * parent moves, or through pageChanged when their tab is shown.
 */
#include "toolkit/u_frmChain.h"

#include "app/u_dmApp.h"
#include "toolkit/u_dmRegister.h"

#include <QAction>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmChain::TfrmChain(std::vector<Level> levels, Layout layout, TdmAppSession& app, QWidget* Owner,
    bool Dialog, const std::function<void(TRegisterView& top)>& beforeLoad)
    : QDialog(Owner)
    , m_levels(std::move(levels))
    , m_pages(layout == Layout::Pages ? new QTabWidget(this) : nullptr)
{
    // At least one level is required, with its declaration set; the top one names, titles and
    // sizes the window.
    const registers::Declaration& top = *m_levels.front().declaration;
    setObjectName(top.windowName());
    setWindowTitle(top.caption);
    auto* const box = new QVBoxLayout(this);
    box->setContentsMargins(4, 4, 4, 4);
    QSplitter* const stack = m_pages ? nullptr : new QSplitter(Qt::Vertical, this);
    QWidget* const host = m_pages ? static_cast<QWidget*>(m_pages) : stack;
    for (const Level& level : m_levels) {
        auto* const view = new TRegisterView(*level.declaration, app, host, { -1, -1, nullptr, Dialog });
        view->setObjectName(u"tsh"_s + level.declaration->name);
        if (m_pages)
            m_pages->addTab(view, level.page);
        else
            stack->addWidget(view);
        // The new view is not in m_views yet, so back() is its parent. The second argument is true
        // on one page.
        if (!m_views.empty())
            view->followMaster(*m_views.back(), !m_pages);
        connect(view, &TRegisterView::selected, this, &QDialog::accept);
        m_views.push_back(view);
    }
    // The last level has nothing below it and is left out: of three levels, only 0 and 1 can open
    // the next.
    for (size_t i = 0; i + 1 < m_levels.size(); ++i)
        if (m_levels[i].opensNext)
            m_views[i]->setDoubleClick([this, i] { return openNext(i); });
    if (m_pages) {
        m_pages->setObjectName(u"pgcMain"_s);
        box->addWidget(m_pages);
    } else {
        stack->setObjectName(u"splMain"_s);
        box->addWidget(stack);
    }
    resize(top.windowSize.isValid() ? top.windowSize : QSize(900, 620));
    if (top.minimumSize.isValid())
        setMinimumSize(top.minimumSize);

    // Resets come before the hook, since a later reset would overwrite the filter the hook sends.
    for (TRegisterView* view : m_views)
        if (view->dmData()->declaration().resetOnOpen)
            view->dmData()->initModule();
    if (beforeLoad)
        beforeLoad(*m_views.front());
    if (m_pages) {
        m_pages->setCurrentIndex(0);
        // Connected after the index is set, so that choosing the first tab does not run
        // pageChanged during construction.
        connect(m_pages, &QTabWidget::currentChanged, this, &TfrmChain::pageChanged);
    }
    // On one page the levels below follow the top one's first page at once.
    m_views.front()->moveTo(1);
    UpdateControls();
}

TfrmChain::~TfrmChain()
{
    // The views are child widgets, destroyed only after this body, so they can still be used here.
    for (TRegisterView* view : m_views)
        view->saveLayout();
    const registers::Declaration& top = *m_levels.front().declaration;
    if (top.onClose) {
        try {
            top.onClose();
        } catch (...) {
            // The refresh reports its own failures; the window closes regardless.
            logCaught(this, u"~TfrmChain"_s);
        }
    }
}

const wire::Record* TfrmChain::Selected() const
{
    // Searched from the deepest level upwards, so a pick below wins over one above it.
    for (auto it = m_views.rbegin(); it != m_views.rend(); ++it)
        if ((*it)->Selected())
            return (*it)->Selected();
    return nullptr;
}

void TfrmChain::UpdateControls()
{
    for (TRegisterView* view : m_views)
        view->UpdateControls();
}

void TfrmChain::pageChanged(int index)
{
    // A level is read afresh, for its parent's current row, each time its page is shown.
    if (index > 0 && size_t(index) < m_views.size())
        m_views[size_t(index)]->moveTo(1);
    UpdateControls();
}

bool TfrmChain::openNext(size_t level)
{
    TRegisterView* const view = m_views[level];
    if (view->dmData()->md()->isEmpty()) {
        QAction* const add = view->action(registers::New);
        if (add && add->isEnabled())
            add->trigger();
        return true;
    }
    // Showing the tab triggers pageChanged, which loads the level. On one page the next list is
    // already visible, so nothing is left to do.
    if (m_pages)
        m_pages->setCurrentIndex(int(level) + 1);
    return true;
}
