/*
 * Edits one contact's login: its name, profile, optional new password and lock. LoadRecord fetches
 * the row and the profiles and fills the controls, after which a change of the name, profile,
 * password or change tick runs UpdateControls to decide what is editable and whether OK is
 * available. OK merely accepts the dialog; saving is a separate call of SaveRecord, which reads
 * the controls and takes only ID_AUTH from the row, so LoadRecord has to come first.
 */
#include "addressbook/u_dlgLogin.h"

#include "app/u_dmAppSession.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "platform/ServerError.h"
#include "server/u_ServerClass.h"
#include "server/u_globalRecord.h"
#include "server/u_recProfile.h"
#include "toolkit/u_DialogParts.h"
#include "toolkit/u_RecordRow.h"
#include "toolkit/u_RegisterErrors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using platform::column;
using platform::ColumnType;

TdlgLogin::TdlgLogin(TdmAppSession& app, QWidget* owner)
    : QDialog(owner)
    , m_app(app)
    , m_mdData(new platform::DataSet(
          { column(u"ID"_s, ColumnType::Id), column(u"STATE"_s, ColumnType::Text, 1),
              column(u"ID_AUTH"_s, ColumnType::Id), column(u"ID_PROFILE"_s, ColumnType::Id),
              column(u"LOCKED"_s, ColumnType::Text, 1), column(u"LOGIN_NAME"_s, ColumnType::Text, 25),
              column(u"DISABLE"_s, ColumnType::Text, 1) },
          this))
    , m_mdProfiles(new platform::DataSet(
          { column(u"ID"_s, ColumnType::Id), column(u"NAME"_s, ColumnType::Text, 100),
              column(u"TYPE"_s, ColumnType::Text, 50), column(u"STATE"_s, ColumnType::Text, 1),
              column(u"DEFAULT_VALUE"_s, ColumnType::Text, 1) },
          this))
    , m_login(new QLineEdit(this))
    , m_profile(new QComboBox(this))
    , m_change(new QCheckBox(u"Změna hesla"_s, this))
    , m_password(new QLineEdit(this))
    , m_passwordRe(new QLineEdit(this))
    , m_locked(new QCheckBox(u"Uzamčen"_s, this))
{
    setObjectName(u"dlgLogin"_s);
    setWindowTitle(u"Přihlašovací profil kontaktu"_s);
    m_mdData->setObjectName(u"mdData"_s);
    m_mdProfiles->setObjectName(u"mdProfiles"_s);
    m_login->setObjectName(u"edtLOGIN_NAME"_s);
    // The same limit as the LOGIN_NAME column of m_mdData.
    m_login->setMaxLength(25);
    m_profile->setObjectName(u"cbbID_FORM"_s);
    m_change->setObjectName(u"chbPaswordChange"_s);
    m_password->setObjectName(u"edtPassword"_s);
    m_passwordRe->setObjectName(u"edtPasswordRe"_s);
    for (QLineEdit* e : { m_password, m_passwordRe }) {
        e->setEchoMode(QLineEdit::Password);
        // Qt takes the mask character as a Unicode number; 42 is the asterisk.
        e->setStyleSheet(u"lineedit-password-character: 42;"_s);
        e->setMaxLength(25);
    }
    m_locked->setObjectName(u"chbLOCKED"_s);
    auto changed = [this] { UpdateControls(); };
    for (QLineEdit* e : { m_login, m_password, m_passwordRe })
        connect(e, &QLineEdit::textChanged, this, changed);
    connect(m_profile, &QComboBox::currentIndexChanged, this, changed);
    connect(m_change, &QCheckBox::toggled, this, changed);

    auto* const login = new QGroupBox(u"Přihlašovací údaje"_s, this);
    auto* const form = new QFormLayout(login);
    form->addRow(u"Přihlašovací jméno"_s, m_login);
    form->addRow(u"Profil"_s, m_profile);
    form->addRow(QString(), m_change);
    form->addRow(u"Nové heslo"_s, m_password);
    form->addRow(u"Potvrzení hesla"_s, m_passwordRe);
    auto* const state = new QGroupBox(u"Stav"_s, this);
    auto* const stateLayout = new QVBoxLayout(state);
    stateLayout->addWidget(m_locked);
    auto* const layout = new QVBoxLayout(this);
    layout->addWidget(login);
    layout->addWidget(state);
    // UpdateControls dereferences m_btnOk, which is null until here, so no connected control may
    // change its value earlier in the constructor.
    m_btnOk = registers::addDialogButtons(*this, *layout).ok;
    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Gives UpdateControls a row to read before any load. DISABLE is left unset, so name and
    // profile stay closed until LoadRecord brings a row that opens them.
    m_mdData->appendRecord({ { u"ID"_s, -1 }, { u"ID_PROFILE"_s, -1 } });
    UpdateControls();
}

TdlgLogin::~TdlgLogin()
{
    hide();
}

void TdlgLogin::LoadRecord(qint64 _iID)
{
    // The profiles come in the same bracket as the contact's row.
    const bool loaded
        = registers::loadRecordRow(m_app, this, *m_mdData, _iID, [&](platform::ServerChannel& channel) {
              m_mdProfiles->clear();
              m_mdProfiles->appendFrom(TdsnSystemClient(channel).getProfiles());
              return TdsnContactClient(channel).getRecord(_iID);
          });
    // Nothing sets the flag back to true, so one failed load closes the dialog for the rest of its
    // life.
    if (!loaded)
        _bEnableEdit = false;
    {
        // Clearing and filling the combo would otherwise signal index changes and run
        // UpdateControls on a half-built list.
        const QSignalBlocker quiet(m_profile);
        m_profile->clear();
        // The blank entry carries -1, which UpdateControls does not accept as a profile.
        m_profile->addItem(QString(), qlonglong(-1));
        for (int row = 0; row < m_mdProfiles->recordCount(); ++row)
            m_profile->addItem(m_mdProfiles->value(row, u"NAME"_s).toString(),
                m_mdProfiles->value(row, u"ID"_s).toLongLong());
        // A stored profile missing from the list makes findData return -1, which max turns into 0,
        // the blank entry; OK then stays disabled.
        m_profile->setCurrentIndex(
            std::max(0, m_profile->findData(m_mdData->value(u"ID_PROFILE"_s).toLongLong())));
    }
    m_login->setText(m_mdData->value(u"LOGIN_NAME"_s).toString());
    m_locked->setChecked(m_mdData->value(u"LOCKED"_s).toString() == QLatin1String("A"));
    // Needed even after setText, which signals only when the text differs, while the profile was
    // set with its signals blocked.
    UpdateControls();
}

void TdlgLogin::UpdateControls()
{
    // An active login keeps its name and profile; only its password and lock change.
    const bool noLogin = m_mdData->value(u"DISABLE"_s).toString() == QLatin1String("A");
    m_profile->setEnabled(noLogin && _bEnableEdit);
    m_login->setEnabled(noLogin && _bEnableEdit);
    const bool change = m_change->isChecked();
    m_password->setEnabled(change && _bEnableEdit);
    m_passwordRe->setEnabled(change && _bEnableEdit);
    bool ok
        = m_profile->currentData().toLongLong() > 0 && !m_login->text().trimmed().isEmpty() && _bEnableEdit;
    // Blankness is tested on trimmed text but equality on the exact text, so "abc" and "abc " do
    // not match and OK stays disabled.
    if (change)
        ok = ok && !m_password->text().trimmed().isEmpty() && m_password->text() == m_passwordRe->text();
    m_btnOk->setEnabled(ok);
}

// Sends the controls' current values without writing them back to m_mdData. The argument is
// ignored.
void TdlgLogin::SaveRecord(bool)
{
    TAuthProfileRecord record;
    // The id sent is ID_AUTH, not the ID column of the same row.
    record.ID = m_mdData->value(u"ID_AUTH"_s).toLongLong();
    record.IDProfile = m_profile->currentData().toLongLong();
    record.LoginName = m_login->text();
    record.ChangePassword = m_change->isChecked();
    // A password goes only with its change ticked.
    record.Password = record.ChangePassword ? m_password->text() : QString();
    record.Locked = m_locked->isChecked() ? u"A"_s : u"N"_s;
    // The bracket must outlive the client, which works on its channel; declared first, it is
    // destroyed last.
    TConnectionBracket bracket(m_app);
    TdsnSystemClient system(bracket.channel());
    try {
        system.setProfile(TAuthProfileRecord::ToJSON(&record));
    } catch (const platform::ServerError& e) {
        // Only this code gets a message of its own; other server errors go straight to the caller.
        if (e.code() == DuplicateProfile)
            platform::MessageBoxes::error(m_app.getMess(u"frmContact\\Duplicity_Profile"_s));
        throw;
    }
}
