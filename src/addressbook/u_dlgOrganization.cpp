/*
 * Edits one subject of the organization tree, new or stored, through a single row in m_mdData.
 * showRow copies the row to the controls and readControls copies them back, with three maps keyed
 * by column name tying controls to columns. The constructor prepares a new subject; InitRecord
 * then gives it a parent and type, or LoadRecord replaces it with a stored one. Typing, choosing
 * or ticking runs UpdateControls, which opens and closes controls by the subject's type.
 * SaveRecord reads the controls, adds or updates on the server and then brings the cached tree
 * into line.
 */
#include "addressbook/u_dlgOrganization.h"

#include "addressbook/u_dmOrganization.h"
#include "app/u_dmAppSession.h"
#include "lists/u_dmDictionary.h"
#include "platform/DataSet.h"
#include "server/u_RecOrganization.h"
#include "server/u_ServerClass.h"
#include "server/u_globalRecord.h"
#include "toolkit/u_DialogParts.h"
#include "toolkit/u_LookupRows.h"
#include "toolkit/u_RecordRow.h"
#include "toolkit/u_RegisterErrors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The combos' lists: the cache table and whether 0 stands for "neuvedeno".
struct ComboSource {
    // Serves both as the key in m_combos and as the column of m_mdData.
    const char* column;
    const char* table;
    const char* text;
    bool none;
};
// A combo added in the constructor needs an entry here, or fillCombo finds no source and leaves it
// empty.
const ComboSource comboSources[] = { { "ID_TYPE", "mdOrganizationType", "NAME", false },
    { "ID_FORM", "mdOrganizationForm", "NAME", false }, { "ID_SUBJ_OO", "mdOrganizationOO", "NAME", true },
    { "ID_INTF", "mdOrganizationIntf", "NAME", true } };

// Gives null while dmDictionary is unset, so what takes the result has to cope with a null table.
platform::DataSet* cacheTable(const char* name)
{
    return dmDictionary ? dmDictionary->table(QLatin1String(name)) : nullptr;
}

} // namespace

TdlgOrganization::TdlgOrganization(TdmAppSession& app, QWidget* owner)
    : QDialog(owner)
    , m_app(app)
    , m_mdData(new platform::DataSet(TdmOrganization::detailColumns(), this))
{
    setObjectName(u"dlgOrganization"_s);
    setWindowTitle(u"Karta organizace"_s);
    m_mdData->setObjectName(u"mdData"_s);
    auto changed = [this] { UpdateControls(); };
    auto* const form = new QFormLayout;
    auto addEdit = [&](const QString& column, const QString& label) {
        auto* const e = new QLineEdit(this);
        e->setObjectName(u"edt"_s + column);
        // The limit follows the column's size; a column without a positive size keeps Qt's default
        // limit.
        if (const int size = m_mdData->column(column).size; size > 0)
            e->setMaxLength(size);
        connect(e, &QLineEdit::textChanged, this, changed);
        form->addRow(label, e);
        m_edits[column] = e;
    };
    auto addCombo = [&](const QString& column, const QString& label) {
        auto* const c = new QComboBox(this);
        c->setObjectName(u"cbb"_s + column);
        // activated fires only on the user's choice, not when code sets the index, so code that
        // refills the combos has to call UpdateControls itself.
        connect(c, &QComboBox::activated, this, changed);
        form->addRow(label, c);
        m_combos[column] = c;
    };
    auto addCheck = [&](const QString& column, const QString& caption, const QString& hint) {
        auto* const c = new QCheckBox(caption, this);
        c->setObjectName(u"chb"_s + column);
        c->setToolTip(hint);
        // Ticks go through checkChanged, which may reset another control before it calls
        // UpdateControls.
        connect(c, &QCheckBox::toggled, this, &TdlgOrganization::checkChanged);
        form->addRow(QString(), c);
        m_checks[column] = c;
    };
    addEdit(u"BUSSINESS_NAME"_s, u"Název"_s);
    m_edits[u"BUSSINESS_NAME"_s]->setMinimumWidth(360);
    addEdit(u"ICO"_s, u"IČ"_s);
    addEdit(u"DIC"_s, u"DIČ"_s);
    addCombo(u"ID_TYPE"_s, u"Typ"_s);
    addCombo(u"ID_FORM"_s, u"Forma"_s);
    addCheck(u"IS_OO"_s, u"Použít jako odvětvový odbor"_s,
        u"Povoleno zaškrtnout pro odbory KLU označené jako OO; povoleno zrušit  pouze pokud není přiřazen k organizaci a nemá stanovisko OO"_s);
    addEdit(u"PHONE"_s, u"Telefon"_s);
    addEdit(u"GSM"_s, u"Mobil"_s);
    addEdit(u"FAX"_s, u"Fax"_s);
    addEdit(u"EMAIL"_s, u"Email"_s);
    addEdit(u"WEB"_s, u"WWW"_s);
    addEdit(u"CODE"_s, u"Investor Zkratka"_s);
    addCombo(u"ID_SUBJ_OO"_s, u"Odvětvový odbor"_s);
    addCheck(u"ECO_UCS_YES"_s, u"Filtr na účetní středisko"_s, {});
    addEdit(u"ECO_UCS"_s, u"Středisko"_s);
    addCombo(u"ID_INTF"_s, u"Ekonom. systém"_s);
    addEdit(u"EXTERN_ID"_s, u"Externí identif."_s);

    auto* const layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // UpdateControls dereferences m_btnOk, so this has to precede any change that signals.
    m_btnOk = registers::addDialogButtons(*this, *layout).ok;
    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The new subject: nothing chosen, type and form the lists' defaults.
    m_mdData->append();
    // A negative ID marks the subject as new: SaveRecord adds it, and UpdateControls may leave the
    // type open to choice.
    for (const char* c : { "ID", "ID_PARENT", "ID_FORM", "ID_TYPE" })
        m_mdData->setValue(QLatin1String(c), -1);
    // For these two, 0 is the value of the "neuvedeno" entry, not a missing choice as -1 is above.
    m_mdData->setValue(u"ID_SUBJ_OO"_s, 0);
    m_mdData->setValue(u"ID_INTF"_s, 0);
    for (const char* c : { "IS_OO", "USED_AS_OO", "USED_IN_APPR", "ECO_UCS_YES" })
        m_mdData->setValue(QLatin1String(c), u"N"_s);
    for (const auto& [c, table] :
        { std::pair { "ID_TYPE", "mdOrganizationType" }, std::pair { "ID_FORM", "mdOrganizationForm" } }) {
        // Without a positive default the column keeps -1, and fillCombo then offers a blank entry.
        const qint64 def = registers::TLookupRows(cacheTable(table)).defaultId();
        if (def > 0)
            m_mdData->setValue(QLatin1String(c), def);
    }
    m_mdData->post();
    showRow();
    UpdateControls();
    m_edits[u"BUSSINESS_NAME"_s]->setFocus();
}

TdlgOrganization::~TdlgOrganization()
{
    // Hides while the maps still exist. Members are destroyed before the QDialog part, so signals
    // set off by hiding later could reach controls through maps already gone.
    hide();
}

// Rebuilds one combo from its cached table and selects the value stored in the row.
void TdlgOrganization::fillCombo(const QString& column)
{
    for (const ComboSource& s : comboSources) {
        if (column != QLatin1String(s.column))
            continue;
        QComboBox* const c = m_combos.at(column);
        const QSignalBlocker quiet(c);
        c->clear();
        const qint64 kept = m_mdData->value(column).toLongLong();
        // The blank entry appears only while nothing is stored: ID_FORM of -1 gets one, ID_FORM of
        // 4 does not, so a chosen form cannot be blanked after a refill.
        if (s.none)
            c->addItem(u"neuvedeno"_s, qlonglong(0));
        else if (kept <= 0)
            c->addItem(QString(), qlonglong(-1));
        // Active rows, and the stored value even when it is archived.
        for (const auto& item : registers::TLookupRows(cacheTable(s.table)).items(kept))
            c->addItem(item.name, item.id);
        c->setCurrentIndex(std::max(0, c->findData(qlonglong(kept))));
    }
}

// Copies the row to the controls with their signals blocked, so UpdateControls does not run on a
// half-filled card; callers run it afterwards.
void TdlgOrganization::showRow()
{
    const QSignalBlocker quiet(this);
    for (auto& [column, e] : m_edits) {
        const QSignalBlocker q(e);
        e->setText(m_mdData->value(column).toString());
    }
    for (auto& [column, c] : m_combos)
        fillCombo(column);
    for (auto& [column, c] : m_checks) {
        // Unblocked, ticking IS_OO here would run checkChanged and reset the ID_SUBJ_OO combo just
        // filled above.
        const QSignalBlocker q(c);
        c->setChecked(m_mdData->value(column).toString() == QLatin1String("A"));
    }
}

// The reverse of showRow. Columns without a control, such as ID, ID_PARENT and USED_AS_OO, keep
// their values.
void TdlgOrganization::readControls()
{
    m_mdData->edit();
    for (auto& [column, e] : m_edits)
        m_mdData->setValue(column, e->text());
    for (auto& [column, c] : m_combos)
        m_mdData->setValue(column, c->currentData());
    for (auto& [column, c] : m_checks)
        m_mdData->setValue(column, c->isChecked() ? u"A"_s : u"N"_s);
    m_mdData->post();
}

void TdlgOrganization::InitRecord(qint64 IDParent, qint64 SubjectType)
{
    // Saves what the controls hold first, because showRow below overwrites them all from the row.
    readControls();
    m_mdData->edit();
    m_mdData->setValue(u"ID_PARENT"_s, IDParent);
    m_mdData->setValue(u"ID_TYPE"_s, SubjectType);
    m_mdData->post();
    showRow();
    UpdateControls();
}

void TdlgOrganization::LoadRecord(qint64 ID)
{
    const bool loaded = registers::loadRecordRow(m_app, this, *m_mdData, ID,
        [&](platform::ServerChannel& channel) { return TdsnOrganizationClient(channel).getRecord(ID); });
    // Nothing sets the flag back to true, so OK stays disabled for the life of this dialog even if
    // a later load succeeds.
    if (!loaded)
        _bEnableEdit = false;
    showRow();
    UpdateControls();
}

void TdlgOrganization::checkChanged()
{
    if (m_checks.at(u"IS_OO"_s)->isChecked()) {
        // Index 0 is "neuvedeno", so a subject marked IS_OO does not name another one. Clearing
        // the tick does not bring the earlier choice back.
        const QSignalBlocker quiet(m_combos.at(u"ID_SUBJ_OO"_s));
        m_combos.at(u"ID_SUBJ_OO"_s)->setCurrentIndex(0);
    }
    UpdateControls();
}

// Derives the state of the controls from the type, the ticks and the row. With a name filled in,
// type 2 and form -1 keep OK disabled, while type 3 with the same form allows it.
void TdlgOrganization::UpdateControls()
{
    // The combo's choice comes first because the row learns of it only in readControls; the row's
    // type stands in when the combo has no positive value.
    const qint64 type = m_combos.at(u"ID_TYPE"_s)->currentData().toLongLong() > 0
        ? m_combos.at(u"ID_TYPE"_s)->currentData().toLongLong()
        : m_mdData->value(u"ID_TYPE"_s).toLongLong();
    const bool isOO = m_checks.at(u"IS_OO"_s)->isChecked();
    // Both tests read the row, not the combo, so the type stays open while the user tries several.
    // A stored subject, or a type set by InitRecord or by a default, closes it.
    m_combos.at(u"ID_TYPE"_s)
        ->setEnabled(
            m_mdData->value(u"ID"_s).toLongLong() < 0 && m_mdData->value(u"ID_TYPE"_s).toLongLong() < 0);
    m_combos.at(u"ID_FORM"_s)->setEnabled(type == 2);
    m_combos.at(u"ID_SUBJ_OO"_s)->setEnabled(type == 2 && !isOO);
    m_combos.at(u"ID_INTF"_s)->setEnabled(type == 2);
    // A subject already used in this role keeps its tick as it is: both USED columns must be "N".
    // The constructor sets them so for a new subject.
    m_checks.at(u"IS_OO"_s)
        ->setEnabled(type == 3 && m_mdData->value(u"USED_AS_OO"_s).toString() == u"N"_s
            && m_mdData->value(u"USED_IN_APPR"_s).toString() == u"N"_s);
    m_checks.at(u"ECO_UCS_YES"_s)->setEnabled(type == 2 || type == 3);
    // Follows the tick alone, whatever the type.
    m_edits.at(u"ECO_UCS"_s)->setEnabled(m_checks.at(u"ECO_UCS_YES"_s)->isChecked());
    // The form is asked for only where the card lets it be chosen: of an organization.
    m_btnOk->setEnabled(!m_edits.at(u"BUSSINESS_NAME"_s)->text().trimmed().isEmpty() && type > 0
        && (type != 2 || m_combos.at(u"ID_FORM"_s)->currentData().toLongLong() > 0) && _bEnableEdit);
}

// Returns the id from the server's answer. Server failures reach the caller as exceptions, before
// the cache is touched.
qint64 TdlgOrganization::SaveRecord(bool _bGetPosition)
{
    readControls();
    const platform::DataSet& r = *m_mdData;
    TOrganizationRecord record;
    record.IDType = r.value(u"ID_TYPE"_s).toLongLong();
    record.IDForm = r.value(u"ID_FORM"_s).toLongLong();
    record.IDSubjOO = r.value(u"ID_SUBJ_OO"_s).toLongLong();
    record.IDIntf = r.value(u"ID_INTF"_s).toLongLong();
    record.BussinessName = m_edits.at(u"BUSSINESS_NAME"_s)->text();
    record.ICO = m_edits.at(u"ICO"_s)->text();
    record.DIC = m_edits.at(u"DIC"_s)->text();
    record.Phone = m_edits.at(u"PHONE"_s)->text();
    record.Gsm = m_edits.at(u"GSM"_s)->text();
    record.Fax = m_edits.at(u"FAX"_s)->text();
    record.Email = m_edits.at(u"EMAIL"_s)->text();
    record.Web = m_edits.at(u"WEB"_s)->text();
    record.Code = m_edits.at(u"CODE"_s)->text();
    record.IsOO = r.value(u"IS_OO"_s).toString();
    record.EcoUcsYes = r.value(u"ECO_UCS_YES"_s).toString();
    record.EcoUcs = r.value(u"ECO_UCS"_s).toString();
    record.ExternID = r.value(u"EXTERN_ID"_s).toString();
    record.IDParent = r.value(u"ID_PARENT"_s).toLongLong();
    const qint64 id = r.value(u"ID"_s).toLongLong();
    // An ID of -1 goes to addRecord with record.ID left unset; an ID of 15 goes to updRecord with
    // that id.
    const bool add = id <= 0;
    if (!add)
        record.ID = id;
    TConnectionBracket bracket(m_app);
    TdsnOrganizationClient proxy(bracket.channel());
    const auto answer = add ? proxy.addRecord(&record, u"DEFAULT"_s, _bGetPosition)
                            : proxy.updRecord(&record, u"DEFAULT"_s, _bGetPosition);
    // Without an answer there is no id to return or to put in the cache, so this counts as a
    // failed save.
    if (!answer)
        throw registers::ERegisterNoAnswer("the server answered the save of a subject without its result");
    // The server has answered by now, so a cache failure must not look like a failed save: the row
    // still holds ID -1 for a new subject, and a repeated save would add it twice.
    try {
        updateCache(answer->ID, add);
    } catch (...) {
        // The next load of the cache brings the change in any case.
        m_app.AddToLogCaught(this, u"SaveRecord"_s);
    }
    return answer->ID;
}

// Repeats the saved change in the cached tables. It takes the name, parent and type from the row,
// so readControls must have run.
void TdlgOrganization::updateCache(qint64 id, bool added)
{
    if (!dmDictionary)
        return;
    platform::DataSet* const tree = dmDictionary->mdOrganization;
    platform::DataSet* const state = dmDictionary->mdOrganizationState;
    const QString name = m_mdData->value(u"BUSSINESS_NAME"_s).toString();
    if (added) {
        const qint64 parent = m_mdData->value(u"ID_PARENT"_s).toLongLong();
        const qint64 type = m_mdData->value(u"ID_TYPE"_s).toLongLong();
        // A new subject goes into both tables, with the same parent and type and with STATE "A".
        state->appendRecord(
            { { u"ID"_s, id }, { u"STATE"_s, u"A"_s }, { u"ID_PARENT"_s, parent }, { u"ID_TYPE"_s, type } });
        tree->appendRecord({ { u"ID"_s, id }, { u"BUSSINESS_NAME"_s, name }, { u"ID_PARENT"_s, parent },
            { u"ID_TYPE"_s, type }, { u"STATE"_s, u"A"_s } });
    } else {
        const int row = tree->findRow(u"ID"_s, { id });
        if (row < 0)
            return;
        // findRow counts from 0 and setRecNo from 1, so row 0 is record 1.
        tree->setRecNo(row + 1);
        tree->edit();
        // The name is enough: the card has no control for the parent, and the type combo is closed
        // for a stored subject.
        tree->setValue(u"BUSSINESS_NAME"_s, name);
        tree->post();
    }
    // An appended row stands last and a renamed one in its old place, so the order by parent and
    // name is restored before the sync.
    tree->sort(u"ID_PARENT;BUSSINESS_NAME"_s);
    dmDictionary->syncOrganization();
}
