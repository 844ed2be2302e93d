/*
 * Shows the audited changes of one project version in a modal dialog that holds nothing but a
 * register view. The view is driven by a declaration with no actions, so the grid only lists rows.
 * The constructor builds and opens the view, run() shows the finished window and then saves the
 * view's layout, and a replaceable runner can stand in for the modal loop.
 */
#include "project/u_frmProjectAudit.h"

#include "platform/ColumnBuilder.h"
#include "server/u_ServerClass.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterView.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using platform::column;
using platform::ColumnType;

namespace {

// The inner lambda fills the declaration once, on the first call, and later calls return the same
// object.
const registers::Declaration& audit()
{
    static const registers::Declaration d = [] {
        registers::Declaration d;
        d.name = u"ProjectAudit"_s;
        d.word = u"ProjectAudit"_s;
        d.caption = u"Přehled auditovaných změn projektu"_s;
        d.proxy = registerProxy<TdsnProjectAuditClient>();
        d.scope = registers::Scope::Version;
        d.scopeColumn = u"ID_VER"_s;
        d.actions = 0;
        // Refuses every action whatever the context, which matches the empty action set above.
        d.rights = [](registers::Action, const registers::RightsContext&) { return false; };
        // Three columns are shown. The last four have no caption and zero width; ID_VER among them
        // is the scope column named above.
        d.columns = { column(u"CREATE_TIME"_s, ColumnType::DateTime, 0, u"Datum"_s, 150),
            column(u"CREATE_PERSON_NAME"_s, ColumnType::Text, 120, u"Osoba"_s, 150),
            column(u"DESCRIPTION"_s, ColumnType::Text, 2000, u"Popis změny"_s, 146),
            column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
            column(u"ID_VER"_s, ColumnType::Id, 0, {}, 0, false),
            column(u"CREATE_ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false),
            column(u"LAST_ACTION"_s, ColumnType::Text, 1, {}, 0, false) };
        d.logNames = { { registers::Operation::GetRecords, u"pgntnProjectAuditGetRecords"_s },
            { registers::Operation::TitleClick, u"dbgProjectAuditTitleBtnClick"_s } };
        return d;
    }();
    return d;
}

// One runner for the whole process, empty until setRunner is called.
TfrmProjectAudit::Runner& runner()
{
    static TfrmProjectAudit::Runner r;
    return r;
}

} // namespace

// The view is a child of the dialog and is deleted with it. It is opened last, once it sits in the
// layout.
TfrmProjectAudit::TfrmProjectAudit(TdmAppSession& app, QWidget* owner, qint64 ID, qint64 IDVer)
    : QDialog(owner)
    , m_view(new TRegisterView(audit(), app, this, { ID, IDVer, nullptr, false }))
{
    setObjectName(u"frmProjectAudit"_s);
    setWindowTitle(audit().caption);
    resize(700, 500);
    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->open();
}

void TfrmProjectAudit::ReloadData()
{
    m_view->ReloadData();
}

void TfrmProjectAudit::setRunner(Runner r)
{
    // An empty function brings back the modal display, because run() tests the runner before
    // calling it.
    runner() = std::move(r);
}

// Returns only after the window has been answered.
void TfrmProjectAudit::run(TfrmProjectAudit& window)
{
    if (runner())
        runner()(window);
    else
        registers::execModal(window);
    // Reached on both paths, so the window must still exist when the runner or the modal loop
    // returns.
    window.m_view->saveLayout();
}
