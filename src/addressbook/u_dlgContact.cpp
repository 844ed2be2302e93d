/*
 * Edits one contact, either new or loaded from the server. A one-row data set keeps the stored
 * values and the ids, while the edit boxes hold what the user sees and types. Loading fills the
 * row and copies it into the boxes; saving takes the texts from the boxes and the ids from the
 * row. The employee picker changes boxes only, whereas the organization picker changes the row as
 * well, because the department's id has no box. Button states are derived from both, so code that
 * changes either has to refresh them afterwards.
 */
#include "addressbook/u_dlgContact.h"

#include "addressbook/u_frmOrganization.h"
#include "addressbook/u_frmPersonalSource.h"
#include "app/u_dmAppSession.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "platform/widgets/ScrollPane.h"
#include "server/u_RecContact.h"
#include "server/u_ServerClass.h"
#include "server/u_globalRecord.h"
#include "toolkit/u_DialogParts.h"
#include "toolkit/u_RecordRow.h"
#include "toolkit/u_RegisterErrors.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using platform::column;
using platform::ColumnType;

namespace {

// The text sizes are more than storage limits: the constructor uses them as the maximum length of
// the person's edit boxes.
std::vector<platform::Column> cardColumns()
{
    return { column(u"ID"_s, ColumnType::Id), column(u"STATE"_s, ColumnType::Text, 1),
        column(u"ID_AUTH"_s, ColumnType::Id), column(u"NAME"_s, ColumnType::Text, 30),
        column(u"SURNAME"_s, ColumnType::Text, 50), column(u"DEGREE_BEFORE"_s, ColumnType::Text, 15),
        column(u"DEGREE_AFTER"_s, ColumnType::Text, 15), column(u"PHONE"_s, ColumnType::Text, 16),
        column(u"GSM"_s, ColumnType::Text, 16), column(u"FAX"_s, ColumnType::Text, 16),
        column(u"EMAIL"_s, ColumnType::Text, 100), column(u"FUNC_POSITION"_s, ColumnType::Text, 100),
        column(u"FULL_NAME"_s, ColumnType::Text, 120), column(u"IDENTIFY"_s, ColumnType::Text, 20),
        column(u"ID_SUBJ_DEPT"_s, ColumnType::Id), column(u"BUSSINESS_NAME_DEPT"_s, ColumnType::Text, 200),
        column(u"ID_SUBJ_ORG"_s, ColumnType::Id), column(u"BUSSINESS_NAME_ORG"_s, ColumnType::Text, 200),
        column(u"CREATE_PERSON_NAME"_s, ColumnType::Text, 120),
        column(u"CREATE_TIME"_s, ColumnType::DateTime),
        column(u"CHANGE_PERSON_NAME"_s, ColumnType::Text, 120),
        column(u"CHANGE_TIME"_s, ColumnType::DateTime) };
}

// The edit boxes of the person: column, label, group.
struct PersonField {
    // One name serves as the data set column, the key in m_edits and the tail of the widget's
    // object name. It must exist among the card's columns, since its size is looked up there.
    const char* column;
    const char* label;
};
const PersonField person[] = { { "DEGREE_BEFORE", "Titul" }, { "NAME", "Jméno" }, { "SURNAME", "Příjmení" },
    { "DEGREE_AFTER", "Titul za" } };
const PersonField contacts[]
    = { { "PHONE", "Telefon" }, { "GSM", "Mobil" }, { "FAX", "Fax" }, { "EMAIL", "E-mail" } };
const PersonField details[] = { { "FUNC_POSITION", "Pozice" }, { "IDENTIFY", "Os. číslo" } };

} // namespace

TdlgContact::TdlgContact(TdmAppSession& app, QWidget* owner)
    : TRegisterDialog(owner)
    , m_app(app)
    , m_mdData(new platform::DataSet(cardColumns(), this))
{
    setObjectName(u"dlgContact"_s);
    setWindowTitle(u"Karta kontaktu"_s);
    m_mdData->setObjectName(u"mdData"_s);
    // This handler reaches buttons that are created further down, so no box may have its text
    // changed before they exist. The first fill happens at the end of the constructor, with the
    // boxes' signals blocked.
    auto changed = [this] { UpdateControls(); };
    auto group = [&](const QString& title, const auto& fields) {
        auto* const box = new QGroupBox(title, this);
        auto* const form = new QFormLayout(box);
        for (const PersonField& f : fields) {
            const QString name = QLatin1String(f.column);
            auto* const e = new QLineEdit(box);
            e->setObjectName(u"edt"_s + name);
            // Typing stops at the column's size, for instance 16 characters for a phone and 100
            // for an e-mail.
            e->setMaxLength(m_mdData->column(name).size);
            e->setMinimumWidth(260);
            connect(e, &QLineEdit::textChanged, this, changed);
            connect(e, &QLineEdit::editingFinished, this, changed);
            m_edits[name] = e;
            if (name == u"SURNAME"_s) {
                // The surname's button picks an employee of the personnel database.
                m_btnPersonalSource = new QToolButton(box);
                m_btnPersonalSource->setObjectName(u"btnPersonalSource"_s);
                m_btnPersonalSource->setText(u"…"_s);
                m_btnPersonalSource->setToolTip(u"Seznam zaměstnanců"_s);
                connect(m_btnPersonalSource, &QToolButton::clicked, this, &TdlgContact::pickEmployee);
                auto* const row = new QHBoxLayout;
                row->addWidget(e, 1);
                row->addWidget(m_btnPersonalSource);
                form->addRow(QString::fromUtf8(f.label), row);
            } else {
                form->addRow(QString::fromUtf8(f.label), e);
            }
        }
        return box;
    };
    // The fields scroll above the buttons where the screen is lower than the card.
    auto* const fields = new QWidget;
    auto* const layout = new QVBoxLayout(fields);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(group(u"Osoba"_s, person));
    layout->addWidget(group(u"Kontakty"_s, contacts));
    layout->addWidget(group(u"Detail"_s, details));

    auto* const kindBox = new QGroupBox(u"Způsob zadání organizace/firmy ke kontaktu"_s, this);
    kindBox->setObjectName(u"rgOrganizationKind"_s);
    auto* const kindLayout = new QVBoxLayout(kindBox);
    m_kind = new QButtonGroup(this);
    const char* const kinds[] = { "KLV nebo organizace zřízená či založená městem", "Externí organizace" };
    // The button's id is also the index of its page: 0 for the town's own organizations, 1 for an
    // external firm. The pages below must be added in that same order, because a click passes the
    // id straight on as the page.
    for (int i = 0; i < 2; ++i) {
        auto* const radio = new QRadioButton(QString::fromUtf8(kinds[i]), kindBox);
        radio->setObjectName(i == 0 ? u"rbInternal"_s : u"rbExternal"_s);
        m_kind->addButton(radio, i);
        kindLayout->addWidget(radio);
    }
    layout->addWidget(kindBox);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(u"pgcOrganization"_s);
    auto* const internal = new QGroupBox(u"Organizace/odbor"_s, m_pages);
    auto* const internalForm = new QFormLayout(internal);
    // These two boxes join m_edits so that showRow fills them like the rest. They are read-only
    // and not connected to the change handler, so code that sets them must call UpdateControls
    // itself.
    for (const auto& [c, label] : { std::pair { "BUSSINESS_NAME_DEPT", "Odbor/Útvar" },
             std::pair { "BUSSINESS_NAME_ORG", "Organizace" } }) {
        QLineEdit* const e = registers::readOnlyEdit(internal, u"edt"_s + QLatin1String(c));
        internalForm->addRow(QString::fromUtf8(label), e);
        m_edits[QLatin1String(c)] = e;
    }
    m_btnOrgAdd = new QPushButton(u"Přidat"_s, internal);
    m_btnOrgAdd->setObjectName(u"btnOrgAdd"_s);
    m_btnOrgRemove = new QPushButton(u"Odebrat"_s, internal);
    m_btnOrgRemove->setObjectName(u"btnOrgRemove"_s);
    connect(m_btnOrgAdd, &QPushButton::clicked, this, &TdlgContact::pickOrganization);
    connect(m_btnOrgRemove, &QPushButton::clicked, this, &TdlgContact::removeOrganization);
    auto* const orgButtons = new QHBoxLayout;
    orgButtons->addStretch();
    orgButtons->addWidget(m_btnOrgAdd);
    orgButtons->addWidget(m_btnOrgRemove);
    internalForm->addRow(orgButtons);
    auto* const external = new QGroupBox(u"Externí organizace - firma"_s, m_pages);
    auto* const externalForm = new QFormLayout(external);
    auto* const warning = new QLabel(
        u"POZOR! Tato volba je pouze pro zadání organizace, která nemá vztah k městu. Použití pro městskou "
        "organizaci může mít za následek nefunkčnost částí, závisejících na vazbě organizace k městu."_s,
        external);
    warning->setWordWrap(true);
    warning->setStyleSheet(u"color: red; font-weight: bold;"_s);
    externalForm->addRow(warning);
    m_firm = new QLineEdit(external);
    m_firm->setObjectName(u"edtFirm"_s);
    m_firm->setMaxLength(200);
    // The firm is the department's text of the row: both pages show the same value.
    connect(m_firm, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Only the box follows the typing; the row keeps the stored text. SaveRecord relies on
        // that difference to see whether the firm was changed. The signal used comes from user
        // edits alone, so setting the firm from code does not lead back here.
        m_edits.at(u"BUSSINESS_NAME_DEPT"_s)->setText(text);
        UpdateControls();
    });
    externalForm->addRow(u"Firma"_s, m_firm);
    m_pages->addWidget(internal);
    m_pages->addWidget(external);
    layout->addWidget(m_pages);
    connect(m_kind, &QButtonGroup::idClicked, m_pages, &QStackedWidget::setCurrentIndex);
    // The surname is the one field "Uložit" waits for.
    registers::markRequired(m_edits.at(u"SURNAME"_s));

    auto* const outer = new QVBoxLayout(this);
    outer->addWidget(new platform::widgets::ScrollPane(fields, this), 1);
    m_btnOk = registers::addDialogButtons(*this, *outer).ok;
    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);

    // A blank row stands ready for a new contact. Both ids start at -1, and the class treats zero
    // or less as none: without a later load, SaveRecord adds a record, and no department counts as
    // chosen.
    m_mdData->append();
    m_mdData->setValue(u"ID"_s, -1);
    m_mdData->setValue(u"ID_SUBJ_DEPT"_s, -1);
    m_mdData->post();
    setOrganizationKind(0);
    showRow();
    UpdateControls();
    m_edits.at(u"DEGREE_BEFORE"_s)->setFocus();
}

// Hides the window while the dialog's own members still exist, so that events raised by hiding do
// not meet a half-destroyed object.
TdlgContact::~TdlgContact()
{
    hide();
}

// Checking a button from code does not emit the group's click signal, so the page has to be
// switched here as well. The kind must be 0 or 1, as any other id has no button.
void TdlgContact::setOrganizationKind(int kind)
{
    m_kind->button(kind)->setChecked(true);
    m_pages->setCurrentIndex(kind);
}

// Copies the row into the boxes. Blocking the signals keeps UpdateControls from running once per
// box on a half-filled card, so the caller runs it once afterwards. The firm's box needs no
// blocking, because its handler listens only to typing.
void TdlgContact::showRow()
{
    for (auto& [column, e] : m_edits) {
        const QSignalBlocker quiet(e);
        e->setText(m_mdData->value(column).toString());
    }
    m_firm->setText(storedFirm());
}

// Gives the text the firm's box shows for the row as stored. With no department id, organization
// "Alfa" and unit "Servis" give "Alfa"; with an empty organization, or with a department id above
// zero, the department's text is returned.
QString TdlgContact::storedFirm() const
{
    // A person outside the tree: the firm is the stored organization, its unit a part of it.
    const QString organization = m_mdData->value(u"BUSSINESS_NAME_ORG"_s).toString();
    if (m_mdData->value(u"ID_SUBJ_DEPT"_s).toLongLong() <= 0 && !organization.isEmpty())
        return organization;
    return m_mdData->value(u"BUSSINESS_NAME_DEPT"_s).toString();
}

// Fetches the record into the row through the channel the loader hands over, then shows whatever
// the row holds.
void TdlgContact::LoadRecord(qint64 _iID)
{
    const bool loaded = registers::loadRecordRow(m_app, this, *m_mdData, _iID,
        [&](platform::ServerChannel& channel) { return TdsnContactClient(channel).getRecord(_iID); });
    // After a failed load saving stays disabled, so a card that never received its record cannot
    // overwrite it.
    if (!loaded)
        _bEnableEdit = false;
    showRow();
    UpdateControls();
}

// Brings the buttons in line with the current state and may be called at any time after
// construction. Removal needs a department id above zero in the row. Saving needs permission to
// edit and a surname that is more than spaces.
void TdlgContact::UpdateControls()
{
    m_btnPersonalSource->setEnabled(m_app.PersonalDBEnabled());
    m_btnOrgRemove->setEnabled(m_mdData->value(u"ID_SUBJ_DEPT"_s).toLongLong() > 0);
    m_btnOk->setEnabled(!m_edits.at(u"SURNAME"_s)->text().trimmed().isEmpty() && _bEnableEdit);
}

// Sets row and boxes together, since SaveRecord takes the id from the row and compares the firm's
// box with the row's texts. If one side were left behind, an untouched firm would look edited.
void TdlgContact::setDepartment(qint64 id, const QString& department, const QString& organization)
{
    m_mdData->edit();
    m_mdData->setValue(u"ID_SUBJ_DEPT"_s, id);
    m_mdData->setValue(u"BUSSINESS_NAME_DEPT"_s, department);
    m_mdData->setValue(u"BUSSINESS_NAME_ORG"_s, organization);
    m_mdData->post();
    m_edits.at(u"BUSSINESS_NAME_DEPT"_s)->setText(department);
    m_edits.at(u"BUSSINESS_NAME_ORG"_s)->setText(organization);
    m_firm->setText(department);
    UpdateControls();
}

// Cancelling, or accepting without a selection, leaves the card as it was. The selected record is
// read through the picker, so its values are handed on while the picker still lives.
void TdlgContact::pickOrganization()
{
    TfrmOrganization picker(m_app, this, true, false);
    if (registers::execModal(picker) != QDialog::Accepted || !picker.Selected())
        return;
    const TOrganizationRecord& s = *picker.Selected();
    setDepartment(s.ID, s.BussinessName, s.BussinessNameOrg);
}

// An id of -1 with empty texts detaches the contact. The firm's box is emptied too and matches the
// row, so a save then sends an empty organization and unit.
void TdlgContact::removeOrganization()
{
    setDepartment(-1, {}, {});
}

// Takes over an employee's personal data. The fax and the chosen department are not among the
// values, so they stay as they are, while the other fields are overwritten even by empty values.
void TdlgContact::pickEmployee()
{
    TfrmPersonalSource picker(m_app, this, true);
    if (registers::execModal(picker) != QDialog::Accepted || !picker.Selected())
        return;
    const TPersonalSourceRecord& s = *picker.Selected();
    const std::pair<const char*, QString> values[] = { { "NAME", s.Name }, { "SURNAME", s.SurName },
        { "DEGREE_BEFORE", s.DegreeBefore }, { "DEGREE_AFTER", s.DegreeAfter }, { "PHONE", s.Phone },
        { "GSM", s.Gsm }, { "EMAIL", s.Email }, { "FUNC_POSITION", s.FuncPlace },
        // Eight digits, a longer number whole.
        { "IDENTIFY", u"%1"_s.arg(s.OsCis, 8, 10, QLatin1Char('0')) } };
    // The boxes cut a longer text to their maximum length, so picked values obey the same limits
    // as typed ones. An employee number such as 1234 arrives as 00001234.
    for (const auto& [c, value] : values)
        m_edits.at(QLatin1String(c))->setText(value);
    UpdateControls();
}

// Sends the card to the server and returns the position from its answer. The row is not updated
// from the boxes, so it still holds the earlier values afterwards.
qint64 TdlgContact::SaveRecord(bool _bGetPosition)
{
    TContactRecord record;
    auto text = [this](const char* c) { return m_edits.at(QLatin1String(c))->text(); };
    record.Name = text("NAME");
    record.SurName = text("SURNAME");
    record.DegreeBefore = text("DEGREE_BEFORE");
    record.DegreeAfter = text("DEGREE_AFTER");
    record.Phone = text("PHONE");
    record.Gsm = text("GSM");
    record.Fax = text("FAX");
    record.Email = text("EMAIL");
    record.FuncPosition = text("FUNC_POSITION");
    record.Identify = text("IDENTIFY");
    // The id comes from the row, the only place where a picked or removed department is recorded.
    record.IDSubj = m_mdData->value(u"ID_SUBJ_DEPT"_s).toLongLong();
    // A department of the tree, once chosen, wins over the firm's text.
    // An unchanged firm keeps the stored organization and unit; a new one is written into both.
    if (record.IDSubj <= 0 && m_firm->text() == storedFirm()) {
        // Stored organization "Alfa" with unit "Servis" shows just "Alfa" in the firm's box.
        // Taking both texts from the row keeps "Servis", which copying the box would replace.
        record.Organization = m_mdData->value(u"BUSSINESS_NAME_ORG"_s).toString();
        record.OrganizationUnit = m_mdData->value(u"BUSSINESS_NAME_DEPT"_s).toString();
    } else if (record.IDSubj <= 0) {
        // Once the user types "Beta", the old unit no longer belongs to the firm, so both fields
        // become "Beta". With a department id above zero neither branch runs, and the contact is
        // tied to its organization by the id alone.
        record.Organization = m_firm->text();
        record.OrganizationUnit = m_firm->text();
    }
    const qint64 id = m_mdData->value(u"ID"_s).toLongLong();
    // The proxy works over the bracket's channel, so the bracket is declared first and is
    // destroyed after it.
    TConnectionBracket bracket(m_app);
    TdsnContactClient proxy(bracket.channel());
    std::unique_ptr<TResultRecord> answer;
    // A card never loaded still has the id -1 and is added; the new record's own ID is then left
    // unset. A loaded one carries its id into the update.
    if (id <= 0) {
        answer = proxy.addRecord(&record, u"DEFAULT"_s, _bGetPosition);
    } else {
        record.ID = id;
        answer = proxy.updRecord(&record, u"DEFAULT"_s, _bGetPosition);
    }
    // Without a result there is no position to return, so the caller gets an exception instead of
    // a null dereference.
    if (!answer)
        throw registers::ERegisterNoAnswer("the server answered the save of a contact without its result");
    return answer->Position;
}
