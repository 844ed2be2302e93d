/*
 * Builds the small dialogs of the schedule: a step's card, the project's key dates, a resource's
 * share and the choice of a start date. The two cards with dates follow one pattern: each change
 * of a field runs evaluate(), which collects the fields into a plain value, gives it to the static
 * canSave() and switches the OK button by the answer. The rules can thus be tested without a
 * window. Only the key dates talk to the server themselves; the other dialogs hand their values to
 * the caller.
 */
#include "planning/u_dlgProjectTimeSheet.h"

#include "app/u_dmAppSession.h"
#include "platform/MessageBoxes.h"
#include "platform/ResultTable.h"
#include "platform/ScreenCursor.h"
#include "platform/ServerError.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/DecimalSpinBox.h"
#include "server/u_AnswerColumns.h"
#include "server/u_RecProject.h"
#include "server/u_ServerClass.h"
#include "server/u_globalFunctions.h"
#include "toolkit/u_DialogParts.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;
using platform::DateTime;
using platform::widgets::DateEdit;

namespace {

// The number of the whole day, so that two times on one day compare as equal: 10.3 and 10.9 both
// give 10.
qint64 dayOf(const DateTime& d)
{
    return qint64(std::floor(d.toDays()));
}

} // namespace

// --- step card -------------------------------------------------------------------------------

TdlgProjectTimeSheetStep::TdlgProjectTimeSheetStep(QWidget* Owner, bool bSubTask)
    : QDialog(Owner)
{
    setObjectName(u"dlgProjectTimeSheetStep"_s);
    setWindowTitle(bSubTask ? u"Karta podúkolu harmonogramu"_s : u"Karta úkolu harmonogramu"_s);
    auto* const layout = new QVBoxLayout(this);
    auto* const form = new QFormLayout;
    edtNAME = new QLineEdit(this);
    edtNAME->setObjectName(u"edtNAME"_s);
    edtNAME->setMaxLength(200);
    edtNAME->setMinimumWidth(420);
    registers::markRequired(edtNAME);
    form->addRow(bSubTask ? u"Název podúkolu"_s : u"Název úkolu"_s, edtNAME);
    edtSTART_DATE = new DateEdit(this);
    edtSTART_DATE->setObjectName(u"edtSTART_DATE"_s);
    registers::markRequired(edtSTART_DATE->lineEdit());
    form->addRow(u"Začátek"_s, edtSTART_DATE);
    edtSTOP_DATE = new DateEdit(this);
    edtSTOP_DATE->setObjectName(u"edtSTOP_DATE"_s);
    registers::markRequired(edtSTOP_DATE->lineEdit());
    form->addRow(u"Konec"_s, edtSTOP_DATE);
    layout->addLayout(form);

    gbNotification = new QGroupBox(u"Notifikace"_s, this);
    gbNotification->setObjectName(u"gbNotification"_s);
    auto* const notification = new QFormLayout(gbNotification);
    chbNOTIF = new QCheckBox(u"Zaslat notifikaci"_s, gbNotification);
    chbNOTIF->setObjectName(u"chbNOTIF"_s);
    notification->addRow(chbNOTIF);
    edtNOTIF_DATE = new DateEdit(gbNotification);
    edtNOTIF_DATE->setObjectName(u"edtNOTIF_DATE"_s);
    notification->addRow(u"Datum zaslání"_s, edtNOTIF_DATE);
    layout->addWidget(gbNotification);

    const registers::DialogButtons buttons = registers::addDialogButtons(*this, *layout);
    btnOk = buttons.ok;
    btnStorno = buttons.storno;
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    // The name, both dates and the check box feed evaluate(). The notification date does not,
    // because canSave() never looks at it.
    connect(edtNAME, &QLineEdit::textChanged, this, &TdlgProjectTimeSheetStep::evaluate);
    connect(edtSTART_DATE, &DateEdit::dateChanged, this, &TdlgProjectTimeSheetStep::evaluate);
    connect(edtSTOP_DATE, &DateEdit::dateChanged, this, &TdlgProjectTimeSheetStep::evaluate);
    connect(chbNOTIF, &QCheckBox::toggled, this, &TdlgProjectTimeSheetStep::evaluate);
    // Signals come only with later changes, so the first state of OK and of the notification date
    // is set here.
    evaluate();
}

// Empty dates have 0 milliseconds and are refused. Start and end are compared by whole days, so a
// step that starts at 14:00 and ends at 08:00 on the same day passes, while one that ends the day
// before does not. A name of blanks counts as empty.
bool TdlgProjectTimeSheetStep::canSave(const TdmProjectTimeSheet::TStepCard& card)
{
    return card.start.msecs() > 0 && card.stop.msecs() > 0 && dayOf(card.stop) >= dayOf(card.start)
        && !card.name.trimmed().isEmpty();
}

void TdlgProjectTimeSheetStep::evaluate()
{
    edtNOTIF_DATE->setEnabled(chbNOTIF->isChecked());
    btnOk->setEnabled(canSave(card()));
}

// The setters may run evaluate() while the card is half filled. The call at the end settles the
// buttons on the complete card, also when no field changed and no signal came.
void TdlgProjectTimeSheetStep::setCard(const TdmProjectTimeSheet::TStepCard& card)
{
    edtNAME->setText(card.name);
    edtSTART_DATE->setDateTime(card.start);
    edtSTOP_DATE->setDateTime(card.stop);
    chbNOTIF->setChecked(card.notify);
    edtNOTIF_DATE->setDateTime(card.notifyDate);
    // The phase has no field in the dialog. It is kept here so that card() gives it back
    // unchanged.
    m_idPhase = card.idPhase;
    evaluate();
}

TdmProjectTimeSheet::TStepCard TdlgProjectTimeSheetStep::card() const
{
    TdmProjectTimeSheet::TStepCard c;
    c.name = edtNAME->text();
    c.start = edtSTART_DATE->dateTime();
    c.stop = edtSTOP_DATE->dateTime();
    c.notify = chbNOTIF->isChecked();
    c.notifyDate = edtNOTIF_DATE->dateTime();
    c.idPhase = m_idPhase;
    return c;
}

// Switching the group off also blocks the fields inside it, whatever evaluate() set for the date.
// Their values stay, and card() still returns them.
void TdlgProjectTimeSheetStep::setNotificationEnabled(bool enabled)
{
    gbNotification->setEnabled(enabled);
}

// --- key dates -------------------------------------------------------------------------------

TdlgProjectTimeSheetMain::TdlgProjectTimeSheetMain(TdmAppSession& app, QWidget* Owner)
    : QDialog(Owner)
    , m_app(app)
{
    setObjectName(u"dlgProjectTimeSheetMain"_s);
    setWindowTitle(u"Základní termíny projektu"_s);
    auto* const layout = new QVBoxLayout(this);
    auto* const form = new QFormLayout;
    // Takes the member pointer by reference and fills it. The connected slot reads all four edits
    // and btnOk, so no date may be set before the constructor has created every one of them.
    const auto add = [&](DateEdit*& edit, const QString& name, const QString& label) {
        edit = new DateEdit(this);
        edit->setObjectName(name);
        form->addRow(label, edit);
        connect(edit, &DateEdit::dateChanged, this, &TdlgProjectTimeSheetMain::evaluate);
    };
    add(edtSTART_DATE_PREP, u"edtSTART_DATE_PREP"_s, u"Začátek přípravy projektu"_s);
    add(edtSTART_DATE_RUN, u"edtSTART_DATE_RUN"_s, u"Začátek realizace projektu"_s);
    add(edtSTOP_DATE, u"edtSTOP_DATE"_s, u"Konec realizace projektu"_s);
    add(edtBILL_DATE, u"edtBILL_DATE"_s, u"Vyúčtování projektu"_s);
    registers::markRequired(edtSTART_DATE_RUN->lineEdit());
    registers::markRequired(edtSTOP_DATE->lineEdit());
    layout->addLayout(form);
    const registers::DialogButtons buttons = registers::addDialogButtons(*this, *layout);
    btnOk = buttons.ok;
    btnStorno = buttons.storno;
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    // A new card is editable until a load fails.
    m_editable = true;
    evaluate();
}

// The end must be strictly later than the start, time of day included; equal moments are refused.
// An empty preparation date passes, a given one must come before the other two. The billing date
// is not checked at all.
bool TdlgProjectTimeSheetMain::canSave(bool editable, const Dates& d)
{
    if (!editable || d.run.msecs() <= 0 || d.stop.msecs() <= 0 || !(d.stop > d.run))
        return false;
    return d.prepare.msecs() <= 0 || (d.prepare < d.run && d.prepare < d.stop);
}

void TdlgProjectTimeSheetMain::evaluate()
{
    btnOk->setEnabled(canSave(m_editable, dates()));
}

void TdlgProjectTimeSheetMain::LoadRecord(qint64 ID)
{
    // Taken away first and given back only when all dates were read. Any exception on the way
    // therefore ends in the last evaluate() with OK disabled.
    m_editable = false;
    try {
        const platform::WaitCursor wait;
        TConnectionBracket bracket(m_app);
        const platform::ResultTable row = TdsnProjectClient(bracket.channel()).getRecordVer(ID);
        bracket.stop();
        if (row.rowCount() < 1)
            throw std::runtime_error("the version has no row");
        // A date the answer lacks is a malformed answer, never an empty date: saved, it would
        // wipe the stored one.
        const auto date = [&row](const QString& column) {
            // A value that is there but null, or is no date, becomes an empty date.
            const QVariant v = answers::versionKeyDates.first(row, column);
            return v.isValid() && !v.isNull() && v.canConvert<DateTime>() ? v.value<DateTime>() : DateTime();
        };
        // All four dates are converted before any member or field changes, so a failure here
        // leaves the shown dates and the version's id as they were.
        const Dates loaded { date(u"START_DATE_PREP"_s), date(u"START_DATE_RUN"_s), date(u"STOP_DATE"_s),
            date(u"BILL_DATE"_s) };
        // Set together with the dates, since SaveRecord() writes the shown dates to this version.
        m_id = ID;
        m_editable = true;
        setDates(loaded);
    } catch (const platform::ServerError& e) {
        m_app.AddToLogAnswerDetail(this, u"LoadRecord"_s, e);
        platform::MessageBoxes::error(stripErrorPrefix(e.message()));
    } catch (const std::exception& e) {
        // The card stays unable to save.
        m_app.AddToLogError(this, u"LoadRecord"_s, QString::fromUtf8(e.what()));
    }
    evaluate();
}

// Does not ask canSave() itself: the caller comes here after OK, which is enabled only for dates
// that pass. There is no catch, so an error leaves through the bracket to the caller.
qint64 TdlgProjectTimeSheetMain::SaveRecord()
{
    TProjectRecordInit record;
    const Dates d = dates();
    record.IdVersion = m_id;
    record.StartDatePrepare = d.prepare;
    record.StartDateRun = d.run;
    record.StopDate = d.stop;
    record.BillDate = d.bill;
    TConnectionBracket bracket(m_app);
    TdsnProjectClient(bracket.channel()).setProjectDates(TProjectRecordInit::ToJSON(&record));
    bracket.stop();
    return 0;
}

// The order must follow the fields of Dates: prepare, run, stop, bill. All four have one type, so
// a swap would compile unnoticed.
TdlgProjectTimeSheetMain::Dates TdlgProjectTimeSheetMain::dates() const
{
    return { edtSTART_DATE_PREP->dateTime(), edtSTART_DATE_RUN->dateTime(), edtSTOP_DATE->dateTime(),
        edtBILL_DATE->dateTime() };
}

void TdlgProjectTimeSheetMain::setDates(const Dates& d)
{
    edtSTART_DATE_PREP->setDateTime(d.prepare);
    edtSTART_DATE_RUN->setDateTime(d.run);
    edtSTOP_DATE->setDateTime(d.stop);
    edtBILL_DATE->setDateTime(d.bill);
    evaluate();
}

// Works on the form built by the constructor and finds each label through its edit. Hidden rows
// keep their edits and values, so dates() and SaveRecord() still carry all four dates.
void TdlgProjectTimeSheetMain::lookAsContract()
{
    auto* const form = findChild<QFormLayout*>();
    if (!form)
        return;
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(edtSTART_DATE_PREP)))
        label->setText(u"Datum uzavření smlouvy"_s);
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(edtSTOP_DATE)))
        label->setText(u"Datum vypršení smlouvy"_s);
    form->setRowVisible(edtSTART_DATE_RUN, false);
    form->setRowVisible(edtBILL_DATE, false);
}

// --- share -----------------------------------------------------------------------------------

TdlgProjectTimeSheetSnip::TdlgProjectTimeSheetSnip(QWidget* Owner)
    : QDialog(Owner)
{
    setObjectName(u"dlgProjectTimeSheetSnip"_s);
    setWindowTitle(u"Podíl zdroje (v %)"_s);
    auto* const layout = new QVBoxLayout(this);
    auto* const form = new QFormLayout;
    edtSNIP = new platform::widgets::DecimalSpinBox(this);
    edtSNIP->setObjectName(u"edtSNIP"_s);
    // A share above 100 per cent is allowed, up to 200.
    edtSNIP->setRange(0, 200);
    edtSNIP->setDecimals(1);
    edtSNIP->setSingleStep(0.1);
    form->addRow(u"Podíl"_s, edtSNIP);
    layout->addLayout(form);
    const registers::DialogButtons buttons = registers::addDialogButtons(*this, *layout);
    btnOk = buttons.ok;
    btnStorno = buttons.storno;
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TdlgProjectTimeSheetSnip::setSnip(double snip)
{
    edtSNIP->setValue(std::round(snip));
}

int TdlgProjectTimeSheetSnip::snip() const
{
    return int(std::lround(edtSNIP->value()));
}

TdlgProjectTImeSheetDate::TdlgProjectTImeSheetDate(QWidget* Owner)
    : QDialog(Owner)
{
    setObjectName(u"dlgProjectTImeSheetDate"_s);
    setWindowTitle(u"Datum začátku projektu"_s);
    auto* const layout = new QVBoxLayout(this);
    auto* const group = new QGroupBox(u"Vyberte datum začátku projektu"_s, this);
    group->setObjectName(u"rgStartDate"_s);
    auto* const items = new QVBoxLayout(group);
    rbRun = new QRadioButton(u"Začátek realizace projektu"_s, group);
    rbRun->setObjectName(u"rbRun"_s);
    rbPrepare = new QRadioButton(u"Začátek přípravy projektu"_s, group);
    rbPrepare->setObjectName(u"rbPrepare"_s);
    items->addWidget(rbRun);
    items->addWidget(rbPrepare);
    // The two buttons share a parent and so exclude each other. With one checked from the start,
    // there is always a choice.
    rbRun->setChecked(true);
    layout->addWidget(group);
    const registers::DialogButtons buttons = registers::addDialogButtons(*this, *layout);
    btnOk = buttons.ok;
    btnStorno = buttons.storno;
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

int TdlgProjectTImeSheetDate::itemIndex() const
{
    return rbPrepare->isChecked() ? 1 : 0;
}

// Any index other than 1 selects the realisation, so the result of itemIndex() can be passed
// straight back.
void TdlgProjectTImeSheetDate::setItemIndex(int index)
{
    (index == 1 ? rbPrepare : rbRun)->setChecked(true);
}
