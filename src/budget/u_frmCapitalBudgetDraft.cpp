/*
 * Lets the user set the report parameters, fetches the year's budget items and lays them out on a
 * grid that can be exported. The panel's widgets write their changes into the single row of
 * m_mdFiltr, and the report commands read that row, not the widgets; the thousands box alone is
 * read directly. Each report command runs through build(), which first stores the filter on the
 * server, then fetches the rows under the same store name and hands them to the report builder.
 * The export takes whatever the grid holds at that moment.
 */
#include "budget/u_frmCapitalBudgetDraft.h"

#include "app/u_dmAppSession.h"
#include "lists/u_frmXLSReport.h"
#include "platform/ColumnBuilder.h"
#include "platform/ScreenCursor.h"
#include "platform/SheetXlsx.h"
#include "platform/TempFolder.h"
#include "platform/widgets/CheckBoxAction.h"
#include "platform/widgets/SheetView.h"
#include "server/u_Filtr.h"
#include "server/u_ServerClass.h"
#include "toolkit/u_RegisterErrors.h"

#include <QCheckBox>
#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolBar>
#include <QToolBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using platform::ColumnType;

namespace {

// setReportFiltr() stores the filter under this name and build() passes it to each fetch; the two
// have to agree for the filter to reach the data.
const QString kStore = u"CAPITAL_REPORT"_s;

// Created on the first call, so a chooser can be registered however early, even during another
// unit's static initialisation. It is empty until then, and the button handler tests for that.
TfrmCapitalBudgetDraft::OrganizationChooser& organizationChooser()
{
    static TfrmCapitalBudgetDraft::OrganizationChooser chooser;
    return chooser;
}

QAction* addCommand(QToolBar* bar, const QString& name, const QString& caption, const QString& hint)
{
    QAction* const action = bar->addAction(caption);
    action->setObjectName(name);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

// The box has no parent yet; the layout it is put into adopts it, and the content becomes a child
// of the box.
QGroupBox* group(const QString& title, QWidget* content)
{
    auto* const box = new QGroupBox(title);
    auto* const layout = new QVBoxLayout(box);
    layout->addWidget(content);
    return box;
}

} // namespace

// The chooser is shared by all windows of this class; one that is already open uses the new one at
// its next click.
void TfrmCapitalBudgetDraft::setOrganizationChooser(OrganizationChooser chooser)
{
    organizationChooser() = std::move(chooser);
}

// The view is built on m_asgNKR, so the grid must stay declared before m_view in the class:
// members are initialised in the order of declaration, not of this list.
TfrmCapitalBudgetDraft::TfrmCapitalBudgetDraft(TdmAppSession& app, QWidget* owner)
    : QWidget(owner)
    , m_app(app)
    , m_mdFiltr({ platform::column(u"CALC_YEAR"_s, ColumnType::Integer),
          platform::column(u"ID_SUBJ_YES"_s, ColumnType::Float),
          platform::column(u"BUSSINESS_NAME"_s, ColumnType::Text, 200),
          platform::column(u"ID_SUBJ_OWNER_YES"_s, ColumnType::Text, 1),
          platform::column(u"ID_SUBJ_CARRIER_YES"_s, ColumnType::Text, 1),
          platform::column(u"PROJECT_ID"_s, ColumnType::Text, 20),
          platform::column(u"INCLUDE_OO"_s, ColumnType::Text, 1) })
    , m_mdGetAllRepDataDleOrj(capitalReportColumns(TCapitalReportTable::Orj))
    , m_mdGetAllRepDataDlePar(capitalReportColumns(TCapitalReportTable::Par))
    , m_mdGetAllRepDataBezny(capitalReportColumns(TCapitalReportTable::Bezny))
    , m_asgNKR(1000, 32)
    , m_actThousands(new platform::widgets::CheckBoxAction(u"Částky v tisících Kč"_s, this))
    , m_edtParamsCALC_YEAR(new QSpinBox)
    , m_edtParamsBUSSINESS_NAME(new QLineEdit)
    , m_chbParamsID_SUBJ_OWNER_YES(new QCheckBox(u"Předkladatel"_s))
    , m_chbParamsID_SUBJ_CARRIER_YES(new QCheckBox(u"Nositel"_s))
    , m_edtProjectListPROJECT_ID(new QLineEdit)
    , m_chbID_SUBJ_OWNER_YES(new QCheckBox(u"Kontrolovat projekty se stanoviskem OO"_s))
    , m_view(new platform::SheetView(m_asgNKR))
{
    setObjectName(u"frmCapitalBudgetDraft"_s);
    setWindowTitle(u"Sestava kapitálového rozpočtu"_s);
    // Closing the window deletes it, so it has to be created with new, and no pointer to it may be
    // used after the close.
    setAttribute(Qt::WA_DeleteOnClose);

    // FormCreate: the one parameter row.
    const int year = QDate::currentDate().year();
    // Flags are "A" for on and "N" for off, and an ID_SUBJ_YES of 0 means that no organisation is
    // chosen. The row has to exist before makeParameterPanel() runs, which takes its starting
    // values from it, and setParameter() edits this row without ever adding one.
    m_mdFiltr.appendRecord({ { u"CALC_YEAR"_s, year }, { u"ID_SUBJ_YES"_s, 0.0 },
        { u"BUSSINESS_NAME"_s, QString() }, { u"ID_SUBJ_OWNER_YES"_s, u"N"_s },
        { u"ID_SUBJ_CARRIER_YES"_s, u"N"_s }, { u"PROJECT_ID"_s, QString() }, { u"INCLUDE_OO"_s, u"A"_s } });

    auto* const tlbCapital = new QToolBar;
    tlbCapital->setObjectName(u"tlbCapital"_s);
    const auto command = [this, tlbCapital](const QString& name, const QString& caption, const QString& hint,
                             void (TfrmCapitalBudgetDraft::*run)()) {
        connect(addCommand(tlbCapital, name, caption, hint), &QAction::triggered, this, run);
    };
    command(u"actRepORJ"_s, u"Sestava podle ORJ"_s, u"Sestava kapitálového rozpočtu podle ORJ"_s,
        &TfrmCapitalBudgetDraft::repDleOrj);
    command(u"actRepORJSum"_s, u"Součtová sestava podle ORJ"_s,
        u"Součtová sestava kapitálového rozpočtu podle ORJ"_s, &TfrmCapitalBudgetDraft::repDleOrjSum);
    tlbCapital->addSeparator();
    command(u"actRepPar"_s, u"Sestava podle §"_s, u"Sestava kapitálového rozpočtu podle §"_s,
        &TfrmCapitalBudgetDraft::repDlePar);
    command(u"actRepParSum"_s, u"Součtová sestava podle §"_s,
        u"Součtová sestava kapitálového rozpočtu podle §"_s, &TfrmCapitalBudgetDraft::repDleParSum);
    tlbCapital->addSeparator();
    command(u"actRepBeznyDleProjekt"_s, u"Sestava běžných výdajů podle projektů a ORJ"_s,
        u"Sestava běžných výdajů podle projektů a ORJ"_s, &TfrmCapitalBudgetDraft::repBeznyDleProjekt);
    tlbCapital->addSeparator();
    command(u"actExport"_s, u"Export"_s, u"Export do XLS"_s, &TfrmCapitalBudgetDraft::actExportExecute);
    tlbCapital->addSeparator();
    // A check box the bar's overflow menu offers too, where the bar is narrower than its buttons.
    m_actThousands->setObjectName(u"actThousands"_s);
    // Amounts start out in thousands. Ticking or clearing the box does not redo the report on the
    // grid; the next build() reads it.
    m_actThousands->setChecked(true);
    tlbCapital->addAction(m_actThousands);

    m_view->setObjectName(u"asgNKR"_s);
    auto* const body = new QHBoxLayout;
    body->addWidget(makeParameterPanel());
    body->addWidget(m_view, 1);
    auto* const layout = new QVBoxLayout(this);
    layout->addWidget(tlbCapital);
    layout->addLayout(body, 1);
}

// Each widget gets its starting value before its signal is connected, so filling the panel does
// not write back into the parameter row. The panel is returned without a parent; the caller's
// layout adopts it.
QWidget* TfrmCapitalBudgetDraft::makeParameterPanel()
{
    m_edtParamsCALC_YEAR->setObjectName(u"edtParamsCALC_YEAR"_s);
    // The range has to be set before the value: a spin box starts with 0 to 99, and a year such as
    // 2024 would be cut to 99.
    m_edtParamsCALC_YEAR->setRange(0, 9999);
    m_edtParamsCALC_YEAR->setValue(m_mdFiltr.value(u"CALC_YEAR"_s).toInt());
    connect(m_edtParamsCALC_YEAR, &QSpinBox::valueChanged, this,
        [this](int value) { setParameter(u"CALC_YEAR"_s, value); });

    m_edtParamsBUSSINESS_NAME->setObjectName(u"edtParamsBUSSINESS_NAME"_s);
    // The name can't be typed, because it must stay in step with ID_SUBJ_YES; the button inside
    // the field changes both together.
    m_edtParamsBUSSINESS_NAME->setReadOnly(true);
    QAction* const choose = m_edtParamsBUSSINESS_NAME->addAction(
        style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    choose->setObjectName(u"actParamsBUSSINESS_NAME"_s);
    connect(choose, &QAction::triggered, this, &TfrmCapitalBudgetDraft::edtParamsBUSSINESS_NAMEButtonClick);

    const auto flag = [this](QCheckBox* box, const QString& name, const QString& column) {
        box->setObjectName(name);
        box->setChecked(m_mdFiltr.value(column).toString() == u"A"_s);
        // The column name is captured by copy, as the handler outlives this call.
        connect(box, &QCheckBox::toggled, this,
            [this, column](bool on) { setParameter(column, on ? u"A"_s : u"N"_s); });
    };
    flag(m_chbParamsID_SUBJ_OWNER_YES, u"chbParamsID_SUBJ_OWNER_YES"_s, u"ID_SUBJ_OWNER_YES"_s);
    flag(m_chbParamsID_SUBJ_CARRIER_YES, u"chbParamsID_SUBJ_CARRIER_YES"_s, u"ID_SUBJ_CARRIER_YES"_s);
    flag(m_chbID_SUBJ_OWNER_YES, u"chbID_SUBJ_OWNER_YES"_s, u"INCLUDE_OO"_s);

    m_edtProjectListPROJECT_ID->setObjectName(u"edtProjectListPROJECT_ID"_s);
    m_edtProjectListPROJECT_ID->setMaxLength(20);
    // textEdited reports only what the user types, so a setText() from code would leave PROJECT_ID
    // in the row as it was.
    connect(m_edtProjectListPROJECT_ID, &QLineEdit::textEdited, this,
        [this](const QString& text) { setParameter(u"PROJECT_ID"_s, text); });

    auto* const organization = new QWidget;
    auto* const orgLayout = new QVBoxLayout(organization);
    orgLayout->setContentsMargins(0, 0, 0, 0);
    orgLayout->addWidget(m_edtParamsBUSSINESS_NAME);
    orgLayout->addWidget(m_chbParamsID_SUBJ_OWNER_YES);
    orgLayout->addWidget(m_chbParamsID_SUBJ_CARRIER_YES);

    const auto page = [](std::initializer_list<QWidget*> groups) {
        auto* const w = new QWidget;
        auto* const l = new QVBoxLayout(w);
        for (QWidget* g : groups)
            l->addWidget(g);
        // The stretch takes up the spare height and keeps the groups at the top of the page.
        l->addStretch();
        return w;
    };
    auto* const panel = new QToolBox;
    panel->setObjectName(u"tpCapitalParams"_s);
    panel->addItem(page({ group(u"Rok rozpočtu"_s, m_edtParamsCALC_YEAR),
                       group(u"Vztah Organizace k projektu"_s, organization) }),
        u"Parametry rozpočtu"_s);
    panel->addItem(page({ group(u"ID projektu"_s, m_edtProjectListPROJECT_ID),
                       group(u"Projekty se stanoviskem OO"_s, m_chbID_SUBJ_OWNER_YES) }),
        u"Vyhledávání"_s);
    panel->setFixedWidth(240);
    return panel;
}

// Moves to the first row before editing, since setValue() works on the current one. Only the row
// changes; no report is run.
void TfrmCapitalBudgetDraft::setParameter(const QString& column, const QVariant& value)
{
    m_mdFiltr.first();
    m_mdFiltr.edit();
    m_mdFiltr.setValue(column, value);
    m_mdFiltr.post();
}

void TfrmCapitalBudgetDraft::repDleOrj()
{
    build(TCapitalReportKind::DleOrj, u"repDleOrj"_s);
}

void TfrmCapitalBudgetDraft::repDleOrjSum()
{
    build(TCapitalReportKind::DleOrjSum, u"repDleOrjSum"_s);
}

void TfrmCapitalBudgetDraft::repDlePar()
{
    build(TCapitalReportKind::DlePar, u"repDlePar"_s);
}

void TfrmCapitalBudgetDraft::repDleParSum()
{
    build(TCapitalReportKind::DleParSum, u"repDleParSum"_s);
}

void TfrmCapitalBudgetDraft::repBeznyDleProjekt()
{
    build(TCapitalReportKind::BeznyDleProjekt, u"repBeznyDleProjekt"_s);
}

// Report kinds that share a table also share its dataset, so building one replaces the rows of the
// other. Bezny leaves the switch for the last return, which gives every path a result without a
// default label.
platform::DataSet& TfrmCapitalBudgetDraft::reportTable(TCapitalReportKind kind)
{
    switch (TCapitalReportBuilder::tableOf(kind)) {
    case TCapitalReportTable::Orj:
        return m_mdGetAllRepDataDleOrj;
    case TCapitalReportTable::Par:
        return m_mdGetAllRepDataDlePar;
    case TCapitalReportTable::Bezny:
        break;
    }
    return m_mdGetAllRepDataBezny;
}

void TfrmCapitalBudgetDraft::build(TCapitalReportKind kind, const QString& operation)
{
    // Taken once for the whole run: with 1000 an amount of 250000 is shown as 250, with 1 it stays
    // 250000.
    const qint64 divisor = m_actThousands->isChecked() ? 1000 : 1;
    {
        const platform::WaitCursor wait;
        // Cleared before anything can fail, so a failed fetch leaves an empty grid and not the
        // previous report beside new parameters.
        m_asgNKR.clear();
        registers::guarded(m_app, this, operation, [&] {
            TConnectionBracket bracket(m_app);
            // Must come before the fetch: the calls below carry at most the year, the OO flag and
            // the store name, so the organisation and the project ID reach the server only through
            // this filter.
            setReportFiltr(bracket.channel());
            const qint64 year = m_mdFiltr.value(u"CALC_YEAR"_s).toLongLong();
            const bool includeOO = m_mdFiltr.value(u"INCLUDE_OO"_s).toString() == u"A"_s;
            TdsnCapitalClient proxy(bracket.channel());
            platform::DataSet& table = reportTable(kind);
            // The rows are appended below, so those of an earlier run, its end row included, would
            // otherwise be counted again.
            table.clear();
            switch (TCapitalReportBuilder::tableOf(kind)) {
            case TCapitalReportTable::Orj:
                table.appendFrom(proxy.getAllRepDataOrj(year, includeOO, kStore));
                break;
            case TCapitalReportTable::Par:
                table.appendFrom(proxy.getAllRepDataPar(year, includeOO, kStore));
                break;
            case TCapitalReportTable::Bezny:
                // This call takes no OO flag, so that check box does not affect the Bezny table.
                table.appendFrom(proxy.getAllRepDataBezny(year, kStore));
                break;
            }
            // Added after the fetched rows and before they are read, so that the builder meets the
            // end row last.
            appendCapitalReportEndRow(table);
            TCapitalReportBuilder(m_asgNKR, int(year), [this](const QString& key) {
                return m_app.getMess(key);
            }).build(kind, readCapitalReportRows(table, divisor));
            // Reached only when the fetch and the layout went through; an exception skips it and
            // leaves the bracket to its destructor.
            bracket.stop();
        });
    }
    m_view->refresh();
}

// Adds a condition only for a parameter that is set. With none set the empty list is still sent,
// rather than leaving the previous run's filter standing.
void TfrmCapitalBudgetDraft::setReportFiltr(platform::ServerChannel& channel)
{
    m_mdFiltr.first();
    // The ID is kept in a float column and is made a whole number first: QString::number() on the
    // double 1234567 would give "1.23457e+06", which matches no ID.
    const QString subject = QString::number(qRound64(m_mdFiltr.value(u"ID_SUBJ_YES"_s).toDouble()));
    TFiltrList filter;
    if (m_mdFiltr.value(u"ID_SUBJ_OWNER_YES"_s).toString() == u"A"_s)
        filter.AddField(TFiltrField::Condition(u"ID_SUBJ_OWNER"_s, TOperator::opEqual, subject));
    if (m_mdFiltr.value(u"ID_SUBJ_CARRIER_YES"_s).toString() == u"A"_s)
        filter.AddField(TFiltrField::Condition(u"ID_SUBJ_CARRIER"_s, TOperator::opEqual, subject));
    // Blanks around the typed ID are dropped, and blanks alone add no condition. The ID is
    // compared as a whole, not by its beginning.
    const QString project = m_mdFiltr.value(u"PROJECT_ID"_s).toString().trimmed();
    if (!project.isEmpty())
        filter.AddField(TFiltrField::Condition(u"PROJECT_ID"_s, TOperator::opEqual, project));
    TdsnCapitalClient(channel).setFiltr(TFiltrList::ToJSON(&filter), kStore);
}

// One button both clears and chooses. With ID 57 in the row a click resets it to 0 and blanks the
// name; the next click finds 0 and opens the chooser. Without a registered chooser that click does
// nothing, and a cancelled choice leaves the row as it was.
void TfrmCapitalBudgetDraft::edtParamsBUSSINESS_NAMEButtonClick()
{
    if (m_mdFiltr.value(u"ID_SUBJ_YES"_s).toDouble() >= 1) {
        setParameter(u"ID_SUBJ_YES"_s, 0.0);
        setParameter(u"BUSSINESS_NAME"_s, u" "_s);
        m_edtParamsBUSSINESS_NAME->setText(u" "_s);
        return;
    }
    if (!organizationChooser())
        return;
    if (const std::optional<Organization> chosen = organizationChooser()(this)) {
        // A double holds whole numbers exactly up to 2^53, so the rounding in setReportFiltr()
        // gives the same ID back.
        setParameter(u"ID_SUBJ_YES"_s, double(chosen->ID));
        setParameter(u"BUSSINESS_NAME"_s, chosen->BussinessName);
        m_edtParamsBUSSINESS_NAME->setText(chosen->BussinessName);
    }
}

// Exports the grid as it stands: the last report built, in the unit chosen then, even if the
// parameters have changed since.
void TfrmCapitalBudgetDraft::actExportExecute()
{
    TfrmXLSReport::exportSheet(this, u"actExportExecute"_s, u"SestavaKapitalovehoRozpoctu"_s, m_asgNKR, {},
        TfrmXLSReport::overwriteQuestion());
}
