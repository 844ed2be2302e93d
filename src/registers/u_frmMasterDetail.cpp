/*
 * Shows two registers as two tabs of one dialog, with the detail following the master. The
 * constructor builds both views, ties them together and moves only the master to its first
 * position; the detail is moved when its tab is opened. A selection in either view accepts the
 * dialog, and the caller then reads it through Selected.
 */
#include "registers/u_frmMasterDetail.h"

#include "registers/u_dmRegister.h"

#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmMasterDetail::TfrmMasterDetail(const registers::Declaration& master, const registers::Declaration& detail,
    Pages pages, TdmAppSession& app, QWidget* Owner, bool Dialog,
    const std::function<void(TRegisterView& master)>& beforeLoad)
    : QDialog(Owner)
    , m_masterDecl(master)
    , m_pages(new QTabWidget(this))
    , m_master(new TRegisterView(master, app, m_pages, { -1, -1, nullptr, Dialog }))
    , m_detail(new TRegisterView(detail, app, m_pages, { -1, -1, nullptr, Dialog }))
{
    setObjectName(master.windowName());
    setWindowTitle(master.caption);
    m_pages->setObjectName(u"pgcMain"_s);
    m_master->setObjectName(u"tsh"_s + master.name);
    m_detail->setObjectName(u"tsh"_s + detail.name);
    m_pages->addTab(m_master, pages.master);
    m_pages->addTab(m_detail, pages.detail);
    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_pages);
    resize(900, 620);

    m_detail->followMaster(*m_master, false);
    connect(m_master, &TRegisterView::selected, this, &QDialog::accept);
    connect(m_detail, &TRegisterView::selected, this, &QDialog::accept);
    connect(m_pages, &QTabWidget::currentChanged, this, &TfrmMasterDetail::pageChanged);

    // The resets come before beforeLoad, so they cannot undo what it sets up on the master, and
    // both come before the first moveTo.
    if (master.resetOnOpen)
        m_master->dmData()->initModule();
    if (detail.resetOnOpen)
        m_detail->dmData()->initModule();
    if (beforeLoad)
        beforeLoad(*m_master);
    m_pages->setCurrentIndex(0);
    m_master->moveTo(1);
    UpdateControls();
}

TfrmMasterDetail::~TfrmMasterDetail()
{
    // The views are child widgets and still exist here; they are destroyed only after this body
    // ends.
    m_master->saveLayout();
    m_detail->saveLayout();
    if (m_masterDecl.onClose) {
        // An exception leaving a destructor would end the program, so it has to be stopped here.
        try {
            m_masterDecl.onClose();
        } catch (...) {
            // The refresh reports its own failures; the window closes regardless.
        }
    }
}

const wire::Record* TfrmMasterDetail::Selected() const
{
    // A choice in the detail wins; the master's counts only when the detail has none.
    return m_detail->Selected() ? m_detail->Selected() : m_master->Selected();
}

void TfrmMasterDetail::UpdateControls()
{
    m_master->UpdateControls();
    m_detail->UpdateControls();
}

void TfrmMasterDetail::pageChanged(int index)
{
    // Index 1 is the detail because the constructor adds it second, so changing the tab order
    // means changing this test. Each return to the tab moves the detail to 1 again.
    if (index == 1)
        m_detail->moveTo(1);
    UpdateControls();
}
