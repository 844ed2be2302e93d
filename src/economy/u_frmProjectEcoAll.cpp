/*
 * Fills the form with a single register view that does its own paging. The constructor opens it
 * once it is in the layout, ReloadData repaints before asking for page one, and the destructor
 * saves the layout while the child view still exists.
 */
#include "economy/u_frmProjectEcoAll.h"

#include "economy/u_ProjectEcoKinds.h"
#include "platform/widgets/PaintNow.h"
#include "toolkit/u_RegisterView.h"

#include <QCoreApplication>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmProjectEcoAll::TfrmProjectEcoAll(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer)
    : TProjectDetailForm(Owner, ID, IDVer)
    , m_view(new TRegisterView(economy::ecoOverview(), app, this, { ID, IDVer, this, false }))
{
    setObjectName(u"frmProjectEcoAll"_s);
    setWindowTitle(u"Přehled dokladů ekonomiky projektu"_s);
    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->open();
}

TfrmProjectEcoAll::~TfrmProjectEcoAll()
{
    m_view->saveLayout();
}

void TfrmProjectEcoAll::ReloadData()
{
    platform::widgets::paintNow(this);
    m_view->moveTo(1);
}
