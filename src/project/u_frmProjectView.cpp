/*
 * Shows one project version in read-only fields and runs the commands that change it. The
 * constructor builds the toolbar and the pages of both looks; field() records which column each
 * widget shows, and showData() walks those records to copy the current row into the widgets. The
 * commands that write go through the data module or the edit dialog inside registers::guarded, and
 * after a success they announce the change through the session's TChangeNotifier. LookAsContract()
 * switches the finished form to the contract wording, after which _bContractType steers the
 * messages and notifications.
 */
#include "project/u_frmProjectView.h"

#include "app/u_dmAppSession.h"
#include "contracts/u_frmXLSRepContractDetail.h"
#include "lists/u_dmDictionary.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "platform/widgets/PaintNow.h"
#include "project/u_ProjectPages.h"
#include "project/u_dlgProject.h"
#include "project/u_dmProjectView.h"
#include "projectinfo/u_repProjectDetail.h"
#include "toolkit/u_RegisterErrors.h"
#include "toolkit/u_frmRegister.h"

#include <QAction>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using platform::MessageBoxes;

TfrmProjectView::TfrmProjectView(TdmAppSession& app, QWidget* owner, qint64 ID, qint64 IDVer)
    : TProjectDetailForm(owner, ID, IDVer)
    , m_app(app)
    , m_dmData(new TdmProjectView(app, this, ID, IDVer))
{
    setObjectName(u"frmProjectView"_s);
    setWindowTitle(u"Detail projektu"_s);
    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(u"tlbProjectView"_s);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(m_toolbar);
    // The name is the key by which action() finds the button again in UpdateControls(),
    // setRenewEnabled() and LookAsContract(), so a rename has to be made there too. Buttons stand
    // in the toolbar in the order of these calls.
    addAction("actProjectVerNew", u"Nová verze projektu"_s, u"Založit novou verzi projektu"_s,
        &TfrmProjectView::actProjectVerNewExecute);
    addAction("actProjectVerEdit", u"Editace verze projektu"_s, u"Editovat verzi projektu"_s,
        &TfrmProjectView::actProjectVerEditExecute);
    addAction("actProjectVerDel", u"Smazat projekt"_s, u"Smazat/archivovat projekt"_s,
        &TfrmProjectView::actProjectVerDelExecute);
    QAction* const previewSeparator = m_toolbar->addSeparator();
    previewSeparator->setObjectName(u"sepPreview"_s);
    addAction("actProjectPreview", u"Přehled projektu"_s, u"Zobrazit přehled projektu"_s,
        &TfrmProjectView::actProjectPreviewExecute);
    m_toolbar->addSeparator();
    addAction(
        "actProjectVerPrepare", u"Příprava"_s, u"Příprava"_s, &TfrmProjectView::actProjectVerPrepareExecute);
    addAction("actProjectVerRun", u"Realizace"_s, u"Realizace"_s, &TfrmProjectView::actProjectVerRunExecute);
    addAction(
        "actProjectVerFinish", u"Ukončit"_s, u"Ukončit"_s, &TfrmProjectView::actProjectVerFinishExecute);
    // Starts disabled because UpdateControls() can only keep this button as it is or switch it
    // off; switching it on is left to setRenewEnabled().
    addAction("actProjectVerUndel", u"Obnovit projekt z archívu"_s, u"Obnovit projekt z archívu"_s,
        &TfrmProjectView::actProjectVerUndelExecute)
        ->setEnabled(false);
    // Offered only in the contract look.
    addAction("actContractPreview", u"Přehled Smlouvy"_s, u"Přehled Smlouvy"_s,
        &TfrmProjectView::actContractPreviewExecute)
        ->setVisible(false);

    // The pages of both looks are built here, whichever is wanted, and showPages() then picks the
    // visible ones. That lets LookAsContract() change the look without creating widgets or reading
    // data again.
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(u"pgcProjectView"_s);
    layout->addWidget(m_pages, 1);

    QFormLayout* const info = addFormPage(m_pages, u"Informace o projektu"_s, PageProject);
    field(info, u"ID projektu"_s, u"PROJECT_ID"_s);
    field(info, u"Název"_s, u"NAME"_s);
    field(info, u"Investor (Org.)"_s, u"BUSSINESS_NAME"_s);
    // A column with a code list holds only the code; showData() looks it up in the named
    // dictionary table and shows the NAME found there.
    field(info, u"Veřejná podpora"_s, u"ID_PUB"_s, false, u"mdProjectPub"_s);
    field(info, u"Charakteristika"_s, u"DESCRIPTION"_s, true);
    field(info, u"Cíl"_s, u"GOAL"_s, true);

    QFormLayout* const detail = addFormPage(m_pages, u"Detail projektu"_s, PageDetail);
    field(detail, u"Verze"_s, u"VERSION"_s);
    field(detail, u"Druh projektu"_s, u"ID_TYPE"_s, false, u"mdProjectTypes"_s);
    field(detail, u"Místo realizace"_s, u"ID_PLACE"_s, false, u"mdProjectPlaces"_s);
    field(detail, u"Umístění projektu"_s, u"PLACE"_s);
    field(detail, u"Udržitelnost"_s, u"ID_TENAB"_s, false, u"mdProjectTenab"_s);
    field(detail, u"Podíl"_s, u"ID_RATIO"_s, false, u"mdProjectRatio"_s);
    field(detail, u"Poznámka (k opatření)"_s, u"ACTION_DESCRIPTION"_s, true);
    field(detail, u"Popis současného stavu"_s, u"STATE_DESCRIPTION"_s, true);
    field(detail, u"Rozpočet"_s, u"BUDG_DESCRIPTION"_s, true);
    field(detail, u"Stav projektu"_s, u"STATE_NAME"_s);

    // The second text of each pair is a column suffix: with MANAGER, personGroup() shows
    // FULL_NAME_MANAGER, PHONE_MANAGER and so on.
    addPeoplePage(m_pages, PagePeople,
        { { u"Manažer projektu"_s, u"MANAGER"_s }, { u"Nositel projektu"_s, u"CARRIER"_s },
            { u"Předkladatel záměru"_s, u"OWNER"_s } },
        [this](const QString& title, const QString& person) { return personGroup(title, person, false); });

    // The contract page reads the same row as the project pages, under other labels. The last
    // argument puts its fields into m_contractFields, which keeps the two NAME and the two
    // PROJECT_ID fields apart.
    QFormLayout* const contract = addFormPage(m_pages, u"Informace o smlouvě"_s, PageContract);
    field(contract, u"Název"_s, u"NAME"_s, false, {}, true);
    field(contract, u"ID smlouvy"_s, u"PROJECT_ID"_s, false, {}, true);
    field(contract, u"Vlastník smlouvy"_s, u"BUSSINESS_NAME"_s, false, {}, true);
    field(contract, u"Číslo smlouvy"_s, u"CONTRACT_NUM"_s, false, {}, true);
    // The contract's closing date has no column of its own here: it is START_DATE_PREP, which the
    // project summary prints as the start of preparation.
    field(contract, u"Datum uzavření"_s, u"START_DATE_PREP"_s, false, {}, true);
    addContractPeoplePage(m_pages,
        [this](const QString& title, const QString& person) { return personGroup(title, person, true); });
    showPages(m_pages, { PageProject, PageDetail, PagePeople });
    m_pages->setCurrentIndex(0);

    // Lifts the early return in UpdateControls(), so it has to stand after the last addAction()
    // and before the call below, which would otherwise do nothing.
    m_built = true;
    m_dmData->initModule();
    // Fills just the widgets that field() has registered so far; a page added below this line
    // would stay blank until the next ReloadData().
    showData();
    UpdateControls();
}

QAction* TfrmProjectView::addAction(
    const char* name, const QString& caption, const QString& hint, void (TfrmProjectView::*handler)())
{
    QAction* const act = m_actions.add(this, QLatin1String(name), caption, hint, handler);
    m_toolbar->addAction(act);
    return act;
}

// Adds one labelled read-only widget to the form and registers it for showData() and fieldText().
// A lookupTable left empty means the column's own text is shown. The registered pointer does not
// own the widget: the Qt parent does, so a widget must not be deleted while its record remains.
void TfrmProjectView::field(QFormLayout* form, const QString& label, const QString& column, bool memo,
    const QString& lookupTable, bool contractPage)
{
    QWidget* edit = nullptr;
    // The prefix keeps object names distinct where both looks show a column: NAME gives edtNAME on
    // the project page and edtContractNAME on the contract page.
    const QString name = (contractPage ? u"edtContract"_s : u"edt"_s) + column;
    if (memo) {
        auto* const m = new QPlainTextEdit;
        m->setReadOnly(true);
        m->setMaximumHeight(90);
        edit = m;
    } else {
        auto* const e = new QLineEdit;
        e->setReadOnly(true);
        edit = e;
    }
    edit->setObjectName(name);
    form->addRow(label, edit);
    (contractPage ? m_contractFields : m_fields).push_back({ column, edit, lookupTable });
}

// Builds the six contact fields of one person in two equal columns. The box is returned without a
// parent, so the caller has to place it in a layout.
QWidget* TfrmProjectView::personGroup(const QString& title, const QString& person, bool contractPage)
{
    auto* const box = new QGroupBox(title);
    box->setObjectName((contractPage ? u"grpContract"_s : u"grp"_s) + person);
    auto* const grid = new QHBoxLayout(box);
    auto* const left = new QFormLayout;
    auto* const right = new QFormLayout;
    field(left, u"Jméno"_s, u"FULL_NAME_"_s + person, false, {}, contractPage);
    field(left, u"Telefon"_s, u"PHONE_"_s + person, false, {}, contractPage);
    field(left, u"Email"_s, u"EMAIL_"_s + person, false, {}, contractPage);
    field(right, u"Útvar"_s, u"BUSSINESS_NAME_DEPT_"_s + person, false, {}, contractPage);
    field(right, u"Org."_s, u"BUSSINESS_NAME_ORG_"_s + person, false, {}, contractPage);
    field(right, u"Mobil"_s, u"GSM_"_s + person, false, {}, contractPage);
    // The two form layouts were filled while they had no parent; joining them to the box's layout
    // is what makes their fields children of the box.
    grid->addLayout(left, 1);
    grid->addLayout(right, 1);
    return box;
}

// Writes the current row into the widgets of both looks, hidden ones included. An empty dataset
// clears them, so no text of an earlier load remains.
void TfrmProjectView::showData()
{
    const platform::DataSet& row = *m_dmData->mdProjectInit;
    for (const auto* list : { &m_fields, &m_contractFields }) {
        for (const Shown& f : *list) {
            QString text;
            if (!row.isEmpty()) {
                if (!f.lookupTable.isEmpty()) {
                    // Without the dictionary, its table or a matching code the field is left
                    // blank; the raw code is not shown in its place.
                    const platform::DataSet* codes
                        = dmDictionary ? dmDictionary->table(f.lookupTable) : nullptr;
                    if (codes) {
                        // Archived rows of the code list still name a version's old choice.
                        const int at = codes->findStored(codes->columnIndex(u"ID"_s), row.value(f.column));
                        if (at >= 0)
                            text = codes->stored(at, codes->columnIndex(u"NAME"_s)).toString();
                    }
                } else {
                    // recNo() counts from 1 while displayText() takes a row index from 0, so
                    // record 1 is read as row 0.
                    text = row.displayText(row.recNo() - 1, row.columnIndex(f.column));
                }
            }
            if (auto* line = qobject_cast<QLineEdit*>(f.edit)) {
                line->setText(text);
                // Brings the start of a text longer than the field into view; setText() leaves the
                // cursor at its end.
                line->setCursorPosition(0);
            } else if (auto* memo = qobject_cast<QPlainTextEdit*>(f.edit)) {
                memo->setPlainText(text);
            }
        }
    }
}

// Answers from the widgets, not from the dataset, so it gives what the last showData() wrote. The
// first field registered for the column wins, and an unknown column gives an empty string.
QString TfrmProjectView::fieldText(const QString& column, bool contractPage) const
{
    for (const Shown& f : contractPage ? m_contractFields : m_fields) {
        if (f.column != column)
            continue;
        if (auto* line = qobject_cast<QLineEdit*>(f.edit))
            return line->text();
        if (auto* memo = qobject_cast<QPlainTextEdit*>(f.edit))
            return memo->toPlainText();
    }
    return {};
}

void TfrmProjectView::ReloadData()
{
    platform::widgets::paintNow(this);
    // The load has to come before showData(), which copies whatever the data module holds at that
    // moment.
    m_dmData->loadData();
    showData();
    UpdateControls();
}

bool TfrmProjectView::versionMayChange() const
{
    return Editable() && CanEditProject();
}

// Sets what the buttons allow from the rights and the version's state. It touches only the enabled
// flag, so the buttons that LookAsContract() hides stay hidden.
void TfrmProjectView::UpdateControls()
{
    // The rights setters of the base run this before the actions exist.
    if (!m_built)
        return;
    const bool change = versionMayChange();
    const qint64 state = ProjectState();
    action(u"actProjectVerNew"_s)->setEnabled(change);
    action(u"actProjectVerEdit"_s)->setEnabled(change);
    action(u"actProjectVerDel"_s)->setEnabled(change);
    QAction* const renew = action(u"actProjectVerUndel"_s);
    // Reads the button's own present flag, so this can withdraw renewing but not grant it. Once
    // withdrawn, it stays off until setRenewEnabled(true) is called again.
    renew->setEnabled(renew->isEnabled() && CanEditProject());
    // For a version that may change, state 10 offers all three moves, 20 offers run and finish,
    // and 30 only finish. At 40 just run is left, as a step back to 30, and only for holders of
    // Role_Project_Admin.
    action(u"actProjectVerPrepare"_s)->setEnabled(change && state == 10);
    action(u"actProjectVerRun"_s)
        ->setEnabled(change && (state < 30 || (state > 30 && m_app.hasRights(u"Role_Project_Admin"_s))));
    action(u"actProjectVerFinish"_s)->setEnabled(change && state < 40);
}

void TfrmProjectView::setRenewEnabled(bool enabled)
{
    action(u"actProjectVerUndel"_s)->setEnabled(enabled);
}

// Shows the project dialog until it is cancelled or a save succeeds. The record is loaded once,
// before the loop, because loading it again would overwrite what the user typed.
void TfrmProjectView::runDialog(bool newVersion)
{
    const QString logName = newVersion ? u"actProjectVerNewExecute"_s : u"actProjectVerEditExecute"_s;
    // The rule is checked again: a stale button must not get past it.
    if (!versionMayChange())
        return;
    TdlgProject dialog(m_app, this);
    // A new version is tested first, so it gets the project look of the dialog even when this form
    // shows a contract.
    if (newVersion)
        dialog.LookForNewVersion();
    else if (_bContractType)
        dialog.LookAsContract();
    dialog.LoadRecord(IDProject(), IDVersion(), newVersion);
    // A refused save shows why and the dialog comes back with the user's input.
    while (registers::execModal(dialog) == QDialog::Accepted) {
        qint64 saved = 0;
        const bool done = registers::guarded(m_app, this, logName, [&] {
            // The bracket lives only as long as the lambda, so it is closed before the listeners
            // run or the dialog is shown again.
            TConnectionBracket bracket(m_app);
            saved = dialog.SaveRecord(false);
        });
        // In a while loop continue goes back to the condition, which opens the same dialog again.
        if (!done)
            continue;
        TChangeNotifier& changes = m_app.changes();
        emit changes.tableChanged(_bContractType && !newVersion ? TChangeNotifier::Table::Contracts
                                                                : TChangeNotifier::Table::Projects);
        // These name the version this card shows, also when a new one was saved; the new id is in
        // saved and goes out only with the card request.
        emit changes.projectChanged(IDProject(), IDVersion());
        emit changes.versionChanged(IDProject(), IDVersion());
        if (newVersion)
            emit changes.cardRequested(IDProject(), saved, false);
        break;
    }
    UpdateControls();
}

// Archives or renews the whole project, not just the shown version: only IDProject() is passed on.
// A declined question or a failed call ends without any notification.
void TfrmProjectView::archive(bool renew)
{
    const QString key = _bContractType
        ? (renew ? u"frmProject\\UnDelete_Contract"_s : u"frmProject\\Delete_Contract"_s)
        : (renew ? u"frmProject\\UnDelete_Project"_s : u"frmProject\\Delete_Project"_s);
    if (MessageBoxes::questionYesNo(m_app.getMess(key)) != MessageBoxes::Yes)
        return;
    const bool done = registers::guarded(
        m_app, this, renew ? u"actProjectVerUndelExecute"_s : u"actProjectVerDelExecute"_s, [&] {
            TConnectionBracket bracket(m_app);
            if (renew)
                m_dmData->undelProject(IDProject());
            else
                m_dmData->delProject(IDProject());
        });
    if (!done)
        return;
    // The id is copied and the look is read before the last signal. For the same reason no
    // UpdateControls() follows here, unlike in changeState().
    const qint64 project = IDProject();
    TChangeNotifier& changes = m_app.changes();
    emit changes.tableChanged(
        _bContractType ? TChangeNotifier::Table::Contracts : TChangeNotifier::Table::Projects);
    // Closes this card too: nothing of this tab may be touched after it.
    emit changes.projectRemoved(project);
}

// Asks first, then moves the shown version to the given state. Listeners are told only after a
// success, while the buttons are set again on every path, also after a refusal or a failure.
void TfrmProjectView::changeState(qint64 state, const QString& questionKey, const QString& logName)
{
    if (MessageBoxes::questionYesNo(m_app.getMess(questionKey)) == MessageBoxes::Yes) {
        const bool done = registers::guarded(m_app, this, logName, [&] {
            TConnectionBracket bracket(m_app);
            m_dmData->changeState(state, IDVersion());
        });
        if (done) {
            TChangeNotifier& changes = m_app.changes();
            emit changes.tableChanged(TChangeNotifier::Table::Projects);
            emit changes.projectChanged(IDProject(), IDVersion());
            emit changes.versionChanged(IDProject(), IDVersion());
        }
    }
    UpdateControls();
}

void TfrmProjectView::actProjectVerPrepareExecute()
{
    // The targets 20, 30 and 40 are the numbers UpdateControls() compares with ProjectState(), so
    // the two places have to change together.
    changeState(20, u"frmProject\\Change_Prepare"_s, u"actProjectVerPrepareExecute"_s);
}

void TfrmProjectView::actProjectVerRunExecute()
{
    changeState(30, u"frmProject\\Change_Run"_s, u"actProjectVerRunExecute"_s);
}

void TfrmProjectView::actProjectVerFinishExecute()
{
    changeState(40, u"frmProject\\Change_Finish"_s, u"actProjectVerFinishExecute"_s);
}

// Every command makes a report of its own; the report goes with its preview.
void TfrmProjectView::actProjectPreviewExecute()
{
    TrepProjectDetail::Execute(m_app, IDProject(), IDVersion(), window());
}

void TfrmProjectView::actContractPreviewExecute()
{
    // The report is a local object and is destroyed as soon as Execute() returns.
    TfrmXLSRepContractDetail report(m_app, this);
    report.Execute(IDProject(), IDVersion());
}

// Works one way: nothing sets the form back to the project look. The edit, delete and renew
// buttons keep their handlers and get only new captions, since runDialog() and archive() branch on
// _bContractType.
void TfrmProjectView::LookAsContract()
{
    setWindowTitle(u"Detail Smlouvy"_s);
    showPages(m_pages, { PageContract, PageContractPeople });
    activatePage(m_pages, PageContract);
    // Hidden and not disabled, because the next UpdateControls() would enable most of these again.
    for (const char* hidden : { "actProjectVerNew", "actProjectPreview", "actProjectVerPrepare",
             "actProjectVerRun", "actProjectVerFinish" })
        action(QLatin1String(hidden))->setVisible(false);
    action(u"actContractPreview"_s)->setVisible(true);
    QAction* const edit = action(u"actProjectVerEdit"_s);
    edit->setText(u"Editace smlouvy"_s);
    edit->setToolTip(u"Editace smlouvy"_s);
    QAction* const del = action(u"actProjectVerDel"_s);
    del->setText(u"Smazat smlouvu"_s);
    del->setToolTip(u"Smazat/archivovat smlouvu"_s);
    QAction* const renew = action(u"actProjectVerUndel"_s);
    renew->setText(u"Obnovit smlouvu z archívu"_s);
    renew->setToolTip(u"Obnovit smlouvu z archívu"_s);
    _bContractType = true;
}
