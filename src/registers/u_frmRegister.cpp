/*
 * Wraps one register list in two kinds of host: a modal window and a tab on a project card. Both
 * build the view from a declaration, fill themselves with it and open it last, then save its
 * layout on destruction while the view, their child widget, still exists.
 */
#include "registers/u_frmRegister.h"

#include "registers/u_dmRegister.h"

#include <QVBoxLayout>

TfrmRegister::TfrmRegister(
    const registers::Declaration& declaration, TdmAppSession& app, QWidget* Owner, bool Dialog)
    : QDialog(Owner)
    , m_decl(declaration)
    , m_view(new TRegisterView(declaration, app, this, { -1, -1, nullptr, Dialog }))
{
    setObjectName(declaration.windowName());
    setWindowTitle(declaration.caption);
    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    resize(declaration.windowSize.isValid() ? declaration.windowSize : QSize(900, 560));
    if (declaration.minimumSize.isValid())
        setMinimumSize(declaration.minimumSize);
    // A pick in the view closes the window with OK; the link is made before open so that no signal
    // from loading is missed.
    connect(m_view, &TRegisterView::selected, this, &QDialog::accept);
    m_view->open();
}

TfrmRegister::~TfrmRegister()
{
    m_view->saveLayout();
    // An exception leaving a destructor would end the program, hence the catch-all around the
    // callback.
    if (m_decl.onClose) {
        try {
            m_decl.onClose();
        } catch (...) {
            // The refresh reports its own failures; the window closes regardless.
        }
    }
}

TRegisterTab::TRegisterTab(const registers::Declaration& declaration, TdmAppSession& app, QWidget* Owner,
    qint64 ID, qint64 IDVer, bool Dialog)
    : TProjectDetailForm(Owner, ID, IDVer)
{
    setObjectName(declaration.windowName());
    m_view = new TRegisterView(declaration, app, this, { ID, IDVer, this, Dialog });
    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->open();
}

TRegisterTab::~TRegisterTab()
{
    m_view->saveLayout();
}

void TRegisterTab::ReloadData()
{
    m_view->ReloadData();
}

void TRegisterTab::UpdateControls()
{
    // A call that arrives before the constructor has built the view finds null and does nothing.
    if (m_view)
        m_view->UpdateControls();
}
