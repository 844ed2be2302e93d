/*
 * Wraps one TRegisterView in three kinds of window: a stand-alone dialog, a tab on a project card,
 * and a dialog that holds such a tab as a picker. The declaration supplies the object name and
 * caption, and for the dialogs the size, and is passed on to the view, which the dialog or tab
 * opens at the end of its constructor. A pick travels back through the view's selected signal,
 * which accepts the surrounding dialog. The declaration is kept by reference, so it must outlive
 * the window.
 */
#include "toolkit/u_frmRegister.h"

#include "app/u_dmApp.h"
#include "toolkit/u_dmRegister.h"

#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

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
    connect(m_view, &TRegisterView::selected, this, &QDialog::accept);
    m_view->open();
}

TfrmRegister::~TfrmRegister()
{
    m_view->saveLayout();
    if (m_decl.onClose) {
        // A destructor is noexcept by default, so an exception leaving onClose would end the
        // program; it is caught and logged here instead.
        try {
            m_decl.onClose();
        } catch (...) {
            // The refresh reports its own failures; the window closes regardless.
            logCaught(this, u"~TfrmRegister"_s);
        }
    }
}

TRegisterTab::TRegisterTab(const registers::Declaration& declaration, TdmAppSession& app, QWidget* Owner,
    qint64 ID, qint64 IDVer, bool Dialog)
    : TProjectDetailForm(Owner, ID, IDVer)
    , m_decl(declaration)
{
    setObjectName(declaration.windowName());
    setWindowTitle(declaration.caption);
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
    if (m_view)
        m_view->UpdateControls();
}

void TRegisterTab::LookAsContract()
{
    const registers::Declaration::ContractLook& look = m_decl.contractLook;
    if (!look.caption.isEmpty())
        setWindowTitle(look.caption);
    // Pages are matched by the object name of their widget, not by the tab's text. Hiding a page
    // instead of removing it keeps the indexes steady while the loop counts on.
    for (QTabWidget* const pages : findChildren<QTabWidget*>())
        for (int i = 0; i < pages->count(); ++i)
            if (look.hiddenPages.contains(pages->widget(i)->objectName()))
                pages->setTabVisible(i, false);
    m_view->lookAsContract();
    if (look.more)
        look.more(*this);
}

void TRegisterTab::takeRights(const TProjectDetailForm& card)
{
    // Walks the flag values up to Flag::Count, so a flag added before Count is carried over too.
    for (size_t i = 0; i < size_t(Flag::Count); ++i)
        setFlag(Flag(i), card.flag(Flag(i)));
    setProjectState(card.ProjectState());
    setProjectType(card.ProjectType());
    setProjectID(card.ProjectID());
    setProjectName(card.ProjectName());
}

TRegisterPicker::TRegisterPicker(const registers::Declaration& declaration, TdmAppSession& app,
    QWidget* Owner, qint64 ID, qint64 IDVer, const TProjectDetailForm* card)
    : QDialog(Owner)
    , m_tab(new TRegisterTab(declaration, app, this, ID, IDVer, true))
{
    setObjectName(declaration.windowName() + u"Picker"_s);
    setWindowTitle(declaration.caption);
    resize(declaration.windowSize.isValid() ? declaration.windowSize : QSize(900, 560));
    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tab);
    // The tab has already opened its view in its own constructor, so the rights reach a register
    // that is running.
    if (card)
        m_tab->takeRights(*card);
    connect(m_tab->view(), &TRegisterView::selected, this, &QDialog::accept);
}
