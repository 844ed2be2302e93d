/*
 * Shows one project version or contract for editing and writes it to the server. The single row of
 * mdData holds the values: line, memo and combo create widgets and register them in m_bound under
 * their column, user edits reach the row through setValue, and showValues paints the row back. The
 * constructor builds the pages of both looks, which share that row, and presets a new record.
 * LookAsContract and LoadRecord then adapt it, and SaveRecord chooses between a new project, a new
 * version and an update by the ids in the row.
 */
#include "project/u_dlgProject.h"

#include "addressbook/u_frmContact.h"
#include "addressbook/u_frmOrganization.h"
#include "app/u_dmAppSession.h"
#include "lists/u_dmDictionary.h"
#include "platform/DataSet.h"
#include "platform/DateTime.h"
#include "platform/ServerError.h"
#include "platform/widgets/DateEdit.h"
#include "project/u_ProjectPages.h"
#include "project/u_ProjectTables.h"
#include "project/u_dmProjectView.h"
#include "server/u_AnswerColumns.h"
#include "server/u_RecProject.h"
#include "server/u_ServerClass.h"
#include "server/u_globalRecord.h"
#include "toolkit/u_DialogParts.h"
#include "toolkit/u_LookupRows.h"
#include "toolkit/u_RegisterErrors.h"
#include "toolkit/u_frmRegister.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Each part ends with a line break, the last one too; armHint trims that off before showing the
// text.
QString lines(std::initializer_list<const char*> parts)
{
    QString text;
    for (const char* part : parts)
        text += QString::fromUtf8(part) + u"\r\n"_s;
    return text;
}

// The keys are column names: memo looks up its own column, personGroup looks up FULL_NAME_ plus
// the person. A column without an entry simply gets no hint.
const std::map<QString, QString>& fieldHints()
{
    static const std::map<QString, QString> hints = {
        { u"DESCRIPTION"_s,
            lines({ "Uveďte, na co je Váš projekt zaměřen, popřípadě vazby na další projekty, realizované či "
                    "připravované. ",
                "Tento popis by měl umožnit vytvořit si představu o Vašem projektu." }) },
        { u"GOAL"_s,
            lines({ "Popište stručně cíle projektu. Uveďte, jaký je důvod realizace Vašeho projektu. ",
                "Popište, proč je nutné projekt realizovat vzhledem k potřebám a nedostatkům zjištěným ",
                "v příslušné oblasti. Jedná se tedy o hlavní cíl o jehož dosažení se snažíte. Dále uveďte ",
                "cílové skupiny, na které se bude projekt soustředit. " }) },
        { u"STATE_DESCRIPTION"_s,
            lines({ "Popis současného stavu dané investiční akce (t.j. úroveň projektové připravenosti, "
                    "případně "
                    "rozsah rozestavěnosti stavby), ",
                "nasmlouvanost akce (rozsah uzavřených smluvních vztahů)," }) },
        { u"BUDG_DESCRIPTION"_s,
            lines({ "Předpokládané zdroje financování akce (podíl města, městského obvodu, státní dotace, "
                    "Evropských fondů a ostatních externích zdrojů), ",
                "stručný popis struktury financování akce, t.j. výše požadavku na rozpočet statutárního "
                "města "
                "Lubasko v letech, ",
                "typ externího zdroje (státní dotace, fondy Evropské unie, aj.) vč. současného stavu této "
                "dotace "
                "a předpokládané čerpání v jednotlivých letech" }) },
        { u"FULL_NAME_OWNER"_s,
            lines({ "Předkladatel projektového záměru: je věcně příslušný vedoucí odboru magistrátu (viz. "
                    "Příloha "
                    "č.1 Implementačního manuálu), ",
                "starosta městského obvodu nebo statutární orgán právnické osoby zřízené nebo založené KLV, ",
                "který připravuje na základě podnětu projektový záměr v podobě projektového listu včetně "
                "návrhu "
                "nositele projektu." }) },
        { u"FULL_NAME_CARRIER"_s,
            lines({ "Nositel projektu: je vedoucí věcně příslušného odboru magistrátu nebo městského "
                    "obvodu, ",
                "statutární orgán právnické osoby zřízené nebo založené KLV, který je jmenován radou města ",
                "nebo radou městského obvodu k zajištění administrace a k organizaci rozpracování "
                "projektového "
                "záměru ",
                "do podoby rozvojového projektu." }) },
        { u"FULL_NAME_MANAGER"_s,
            lines({ "Manažer projektu: je fyzická nebo právnická osoba, která je na návrh předkladatele "
                    "projektového ",
                "záměru jmenována radou města nebo radou městského obvodu k zajištění následujících úkolů: ",
                "A. řídí přípravné a realizační práce na projektu, ", "B. řídí projektový tým, ",
                "C. odpovídá za poskytování informací nositeli projektu pro účely monitoringu přípravy a "
                "realizace projektu. ",
                "Manažer projektu je přímo odpovědný nositeli projektu." }) },
    };
    return hints;
}

// A null or missing value becomes -1, so the tests for greater than 0 here treat an unset id and a
// preset -1 alike.
qint64 rowId(const platform::DataSet& row, const QString& column)
{
    const QVariant v = row.value(column);
    return v.isNull() || !v.isValid() ? -1 : v.toLongLong();
}

QString rowText(const platform::DataSet& row, const QString& column)
{
    return row.value(column).toString();
}

// Answers null while there is no dictionary module; both users hand the result on to TLookupRows.
platform::DataSet* dictionaryTable(const QString& name)
{
    return dmDictionary ? dmDictionary->table(name) : nullptr;
}

// The ID of the code list's active default row; -1 without one.
qint64 defaultRow(const QString& table)
{
    return registers::TLookupRows(dictionaryTable(table)).defaultId();
}

} // namespace

// Both looks are built up front, so changing the look later only changes which tabs are visible.
// The widgets must be bound before the defaults are preset, because showValues fills just what is
// in m_bound.
TdlgProject::TdlgProject(TdmAppSession& app, QWidget* owner)
    : QDialog(owner)
    , m_app(app)
    , mdData(new platform::DataSet(projectInitColumns(), this))
{
    setObjectName(u"dlgProject"_s);
    setWindowTitle(u"Karta projektu"_s);
    mdData->setObjectName(u"mdData"_s);
    resize(760, 600);
    auto* const layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(u"pgcProject"_s);
    layout->addWidget(m_pages, 1);

    auto* const info
        = addFormPage(m_pages, u"Informace o projektu"_s, PageProject, u"Základní informace o projektu"_s);
    info->addRow(u"ID projektu"_s, line(u"PROJECT_ID"_s, 0, true));
    QLineEdit* const name = line(u"NAME"_s, 100);
    info->addRow(u"Název"_s, name);
    // The name is for display and cannot be typed. What gets saved is ID_SUBJ, which
    // pickOrganization sets together with it.
    QLineEdit* const investor = line(u"BUSSINESS_NAME"_s, 0, true);
    QWidget* const investorRow = pickerEdit(investor, u"btnBUSSINESS_NAME"_s, &TdlgProject::pickOrganization);
    info->addRow(u"Investor (org.)"_s, investorRow);
    QComboBox* const pub = combo(u"ID_PUB"_s, u"mdProjectPub"_s);
    info->addRow(u"Veřejná podpora"_s, pub);
    QPlainTextEdit* const description = memo(u"DESCRIPTION"_s);
    info->addRow(u"Charakteristika"_s, description);
    QPlainTextEdit* const goal = memo(u"GOAL"_s);
    info->addRow(u"Cíl"_s, goal);
    info->addRow(u"Ekonom. systém"_s, combo(u"ID_INTF"_s, u"mdOrganizationIntf"_s));
    // The investor is listed as its whole row, since disabling the row takes the picker button
    // along with the edit.
    m_versionLocked = { name, investorRow, pub, description, goal };

    auto* const detail
        = addFormPage(m_pages, u"Detail projektu"_s, PageDetail, u"Informace k verzi projektu"_s);
    detail->addRow(u"Druh projektu"_s, combo(u"ID_TYPE"_s, u"mdProjectTypes"_s));
    detail->addRow(u"Místo realizace"_s, combo(u"ID_PLACE"_s, u"mdProjectPlaces"_s));
    detail->addRow(u"Umístění projektu"_s, line(u"PLACE"_s));
    detail->addRow(u"Verze"_s, line(u"ACTIVE_VERSION"_s, 0, true));
    detail->addRow(u"Udržitelnost"_s, combo(u"ID_TENAB"_s, u"mdProjectTenab"_s));
    detail->addRow(u"Podíl"_s, combo(u"ID_RATIO"_s, u"mdProjectRatio"_s));
    QPlainTextEdit* const action = memo(u"ACTION_DESCRIPTION"_s);
    action->setToolTip(u"Stručný popis stavby, včetně zdůvodnění nutnosti realizace"_s);
    detail->addRow(u"Poznámka (k opatřením)"_s, action);
    detail->addRow(u"Popis současného stavu"_s, memo(u"STATE_DESCRIPTION"_s));
    detail->addRow(u"Rozpočet"_s, memo(u"BUDG_DESCRIPTION"_s));
    // This field shows a name derived from ID_STATE and is not in m_bound, so showValues does not
    // refresh it; code that replaces the row has to call showStateName as well.
    m_stateName = new QLineEdit;
    m_stateName->setObjectName(u"edtSTATE_NAME"_s);
    m_stateName->setReadOnly(true);
    m_stateName->setFocusPolicy(Qt::NoFocus);
    detail->addRow(u"Stav projektu"_s, m_stateName);

    addPeoplePage(
        m_pages, PagePeople,
        { { u"Nositel projektu"_s, u"CARRIER"_s }, { u"Manažer projektu"_s, u"MANAGER"_s },
            { u"Předkladatel záměru"_s, u"OWNER"_s } },
        [this](const QString& title, const QString& person) { return personGroup(title, person, false); },
        u"Personální obsazení projektu"_s);

    auto* const contract = addFormPage(m_pages, u"Informace o smlouvě"_s, PageContract);
    // The contract look binds the same columns as the project look. The other prefix keeps the
    // object names distinct, for example edtNAME and edtContractNAME, which the search for
    // required fields below relies on.
    contract->addRow(u"Název"_s, line(u"NAME"_s, 100, false, "edtContract"));
    contract->addRow(u"ID smlouvy"_s, line(u"PROJECT_ID"_s, 0, true, "edtContract"));
    contract->addRow(u"Číslo smlouvy"_s, line(u"CONTRACT_NUM"_s, 100, false, "edtContract"));
    auto* const concluded = new platform::widgets::DateEdit;
    concluded->setObjectName(u"edtContractSTART_DATE_PREP"_s);
    // showValues also sets this date, so the m_showing test keeps a repaint from being written
    // back as if the user had edited it. Clearing the date stores a null value.
    connect(concluded, &platform::widgets::DateEdit::dateChanged, this, [this](const QDate& date) {
        if (!m_showing)
            setValue(u"START_DATE_PREP"_s,
                date.isValid() ? QVariant::fromValue(platform::DateTime::fromDate(date)) : QVariant());
    });
    m_bound.emplace(u"START_DATE_PREP"_s, concluded);
    contract->addRow(u"Datum uzavření"_s, concluded);
    // The owner organisation is kept but not shown on a contract: in no layout, so the dialog
    // owns it by hand (it outlived every dialog before).
    QLineEdit* const contractOwner = line(u"BUSSINESS_NAME"_s, 0, true, "edtContract");
    contractOwner->setParent(this);
    contractOwner->hide();
    addContractPeoplePage(m_pages,
        [this](const QString& title, const QString& person) { return personGroup(title, person, true); });
    showPages(m_pages, { PageProject, PageDetail, PagePeople });

    const registers::DialogButtons buttons = registers::addDialogButtons(*this, *layout);
    m_ok = buttons.ok;
    m_back = buttons.storno;
    // Accepting only closes the dialog with its result; the record is written by a separate call
    // to SaveRecord.
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    m_hintTimer = new QTimer(this);
    m_hintTimer->setObjectName(u"tmrHint"_s);
    // One shot per arming: a hint disappears 3 seconds after armHint last started the timer.
    m_hintTimer->setSingleShot(true);
    m_hintTimer->setInterval(3000);
    connect(m_hintTimer, &QTimer::timeout, this, &TdlgProject::hideHints);

    // The fields "Uložit" waits for, in either look.
    for (const char* required : { "edtNAME", "edtBUSSINESS_NAME", "cmbID_PUB", "edtDESCRIPTION", "cmbID_TYPE",
             "cmbID_PLACE", "cmbID_TENAB", "cmbID_RATIO", "edtFULL_NAME_OWNER", "edtContractNAME",
             "edtContractSTART_DATE_PREP", "edtContractFULL_NAME_MANAGER", "edtContractFULL_NAME_OWNER" })
        if (auto* const field = findChild<QWidget*>(QLatin1String(required)))
            registers::markRequired(field);

    // The defaults go straight into the row and not through setValue, so the button state has to
    // be worked out by UpdateControls afterwards.
    presetDefaults();
    m_pages->setCurrentIndex(0);
    UpdateControls();
}

TdlgProject::~TdlgProject() = default;

// Makes a text field bound to a column. The object name is the prefix plus the column, and a
// maxLength of 0 leaves Qt's own limit in place.
QLineEdit* TdlgProject::line(const QString& column, int maxLength, bool readOnly, const char* prefix)
{
    auto* const edit = new QLineEdit;
    edit->setObjectName(QLatin1String(prefix) + column);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    edit->setReadOnly(readOnly);
    // Read-only fields are skipped by Tab but can still be clicked to select and copy their text.
    // For the others textEdited fires on user input only, not on setText, so no m_showing test is
    // needed here.
    if (readOnly)
        edit->setFocusPolicy(Qt::ClickFocus);
    else
        connect(
            edit, &QLineEdit::textEdited, this, [this, column](const QString& t) { setValue(column, t); });
    m_bound.emplace(column, edit);
    return edit;
}

QPlainTextEdit* TdlgProject::memo(const QString& column)
{
    auto* const edit = new QPlainTextEdit;
    edit->setObjectName(u"edt"_s + column);
    // Tab moves to the next field instead of inserting a tab character.
    edit->setTabChangesFocus(true);
    edit->setMaximumHeight(80);
    // Unlike textEdited, textChanged also fires when showValues sets the text, hence the m_showing
    // test.
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, column] {
        if (!m_showing)
            setValue(column, edit->toPlainText());
    });
    m_bound.emplace(column, edit);
    if (const auto hint = fieldHints().find(column); hint != fieldHints().end()) {
        m_hints[edit] = hint->second;
        edit->installEventFilter(this);
    }
    return edit;
}

// Makes an empty box that only remembers the name of its code list; showValues fills it. The
// activated signal comes from user choices alone, so refilling the box does not write to the row.
QComboBox* TdlgProject::combo(const QString& column, const QString& table)
{
    auto* const box = new QComboBox;
    box->setObjectName(u"cmb"_s + column);
    box->setProperty("kormidCodeList", table);
    connect(box, &QComboBox::activated, this,
        [this, box, column](int index) { setValue(column, box->itemData(index)); });
    m_bound.emplace(column, box);
    return box;
}

// Puts the edit and its button into one widget, which the caller must place in a form. The button
// calls the given member function on this dialog.
QWidget* TdlgProject::pickerEdit(QLineEdit* edit, const QString& buttonName, void (TdlgProject::*pick)())
{
    auto* const row = new QWidget;
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* const h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(edit, 1);
    auto* const button = new QToolButton;
    button->setObjectName(buttonName);
    button->setText(u"…"_s);
    connect(button, &QToolButton::clicked, this, pick);
    h->addWidget(button);
    return row;
}

// The person word serves as the suffix of the columns, of the object names and of the hint key, so
// it must match the columns made by projectInitColumns. For MANAGER the name field is bound to
// FULL_NAME_MANAGER. All fields are read-only and change through the picker.
QWidget* TdlgProject::personGroup(const QString& title, const QString& person, bool contract)
{
    auto* const box = new QGroupBox(title);
    box->setObjectName((contract ? u"grpContract"_s : u"grp"_s) + person);
    const char* const prefix = contract ? "edtContract" : "edt";
    auto* const h = new QHBoxLayout(box);
    auto* const left = new QFormLayout;
    auto* const right = new QFormLayout;
    QLineEdit* const nameEdit = line(u"FULL_NAME_"_s + person, 0, true, prefix);
    // Any word other than CARRIER and MANAGER falls through to the owner's picker.
    void (TdlgProject::*pick)() = person == u"CARRIER"_s ? &TdlgProject::pickCarrier
        : person == u"MANAGER"_s                         ? &TdlgProject::pickManager
                                                         : &TdlgProject::pickOwner;
    left->addRow(u"Jméno"_s,
        pickerEdit(nameEdit, (contract ? u"btnContractFULL_NAME_"_s : u"btnFULL_NAME_"_s) + person, pick));
    // The mouse over a person's name, on either look, arms that person's hint.
    if (const auto hint = fieldHints().find(u"FULL_NAME_"_s + person); hint != fieldHints().end()) {
        m_hints[nameEdit] = hint->second;
        nameEdit->installEventFilter(this);
    }
    left->addRow(u"Telefon"_s, line(u"PHONE_"_s + person, 0, true, prefix));
    left->addRow(u"Email"_s, line(u"EMAIL_"_s + person, 0, true, prefix));
    right->addRow(u"Útvar"_s, line(u"BUSSINESS_NAME_DEPT_"_s + person, 0, true, prefix));
    right->addRow(u"Org."_s, line(u"BUSSINESS_NAME_ORG_"_s + person, 0, true, prefix));
    right->addRow(u"Mobil"_s, line(u"GSM_"_s + person, 0, true, prefix));
    h->addLayout(left, 1);
    h->addLayout(right, 1);
    return box;
}

// Carries an edit from a widget or picker into the row, posts it at once, then repaints the
// widgets of that column and reworks the button state. Without a row the edit is dropped, which is
// why LoadRecord makes sure that one exists.
void TdlgProject::setValue(const QString& column, const QVariant& value)
{
    if (mdData->isEmpty())
        return;
    mdData->edit();
    mdData->setValue(column, value);
    mdData->post();
    showValues(column);
    UpdateControls();
}

void TdlgProject::showValues(const QString& only)
{
    // While this is set, the memo and date handlers ignore the change signals caused by the
    // painting below. Without it each repaint would call setValue, which repaints again.
    m_showing = true;
    for (const auto& [column, widget] : m_bound) {
        // An empty name means all columns; setValue passes one, so an edit does not touch
        // unrelated widgets.
        if (!only.isEmpty() && column != only)
            continue;
        const QVariant v = mdData->isEmpty() ? QVariant() : mdData->value(column);
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            const QString shown = v.isNull() || !v.isValid() ? QString()
                : column == u"ACTIVE_VERSION"_s              ? QString::number(v.toLongLong())
                                                             : v.toString();
            // After typing, the field already equals the row, and leaving it alone keeps the
            // cursor in place. A new text is shown from its beginning, as setText would leave the
            // cursor at the end.
            if (edit->text() != shown) {
                edit->setText(shown);
                edit->setCursorPosition(0);
            }
        } else if (auto* memoEdit = qobject_cast<QPlainTextEdit*>(widget)) {
            // Setting the text again would throw the cursor back to the start after each typed
            // character.
            if (memoEdit->toPlainText() != v.toString())
                memoEdit->setPlainText(v.toString());
        } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
            // Active rows of the code list, and the row the record already has.
            const qint64 current = v.isNull() || !v.isValid() ? -1 : v.toLongLong();
            // The list is rebuilt on each pass because its items depend on the current id.
            box->clear();
            const registers::TLookupRows rows(dictionaryTable(box->property("kormidCodeList").toString()));
            for (const registers::TLookupRows::Item& item : rows.items(current))
                box->addItem(item.name, item.id);
            // An id that is not in the list, such as -1, gives index -1 and leaves the box with no
            // choice.
            box->setCurrentIndex(box->findData(current));
        } else if (auto* date = qobject_cast<platform::widgets::DateEdit*>(widget)) {
            date->setDateTime(
                v.isValid() && !v.isNull() ? v.value<platform::DateTime>() : platform::DateTime());
        }
    }
    m_showing = false;
}

// Works from ID_STATE in the row and shows a single space when there is no row.
void TdlgProject::showStateName()
{
    m_stateName->setText(mdData->isEmpty() ? u" "_s : projectStateName(rowId(*mdData, u"ID_STATE"_s)));
}

// Replaces whatever the table holds with one row for a new record. Since ID is -1, SaveRecord
// treats that row as a new project.
void TdlgProject::presetDefaults()
{
    mdData->clear();
    mdData->append();
    // These ids start as -1, so where a code list has no default the field counts as not chosen
    // and the save button waits for it if it is required.
    for (const char* column : { "ID", "ID_VER", "ID_SUBJ", "ID_MANAGER", "ID_OWNER", "ID_CARRIER", "ID_TYPE",
             "ID_PLACE", "ID_PUB", "ID_TENAB", "ID_RATIO", "ID_INTF" })
        mdData->setValue(QLatin1String(column), -1);
    mdData->setValue(u"ID_STATE"_s, 10);
    mdData->setValue(u"DEMINI_COUNT"_s, 0);
    mdData->setValue(u"ECO_UCS_YES"_s, u"N"_s);
    // State 10 is the fallback: a default row with id 12 would replace it, while -1 for no default
    // leaves it.
    if (const qint64 state = defaultRow(u"mdProjectStates"_s); state > 0)
        mdData->setValue(u"ID_STATE"_s, state);
    for (const auto& [column, table] :
        { std::pair { u"ID_TYPE"_s, u"mdProjectTypes"_s }, std::pair { u"ID_PLACE"_s, u"mdProjectPlaces"_s },
            std::pair { u"ID_PUB"_s, u"mdProjectPub"_s }, std::pair { u"ID_TENAB"_s, u"mdProjectTenab"_s },
            std::pair { u"ID_RATIO"_s, u"mdProjectRatio"_s } })
        if (const qint64 row = defaultRow(table); row > 0)
            mdData->setValue(column, row);
    mdData->post();
    showValues();
    showStateName();
}

// Switches the dialog to the contract pages and to the contract rules of UpdateControls and
// SaveRecord. It writes ID_SUBJ into the current row, so it belongs before LoadRecord; called
// afterwards it would replace the party just loaded.
void TdlgProject::LookAsContract()
{
    _bContractType = true;
    setWindowTitle(u"Karta smlouvy se závazky"_s);
    showPages(m_pages, { PageContract, PageContractPeople });
    activatePage(m_pages, PageContract);
    // The city is the default contract party; without it a new contract cannot be saved.
    try {
        TConnectionBracket bracket(m_app);
        bool isNumber = false;
        const qint64 party = TdsnSystemClient(bracket.channel())
                                 .getSysParam(u"ID_SUBJ_KLV"_s)
                                 .trimmed()
                                 .toLongLong(&isNumber);
        // A parameter that is empty or not a number leaves ID_SUBJ unchanged.
        if (isNumber)
            setValue(u"ID_SUBJ"_s, party);
    } catch (...) {
        // A failed lookup is logged and the dialog stays usable, but a new contract then has no
        // party and cannot be completed.
        m_app.AddToLogCaught(this, u"LookAsContract"_s);
    }
    // Needed even when no party was set, because the required fields changed with the look.
    UpdateControls();
}

// Changes only the widgets, not the row. What makes SaveRecord store a new version is the ID_VER
// of 0 that LoadRecord sets when called with NewVersion.
void TdlgProject::LookForNewVersion()
{
    for (QWidget* w : m_versionLocked) {
        w->setEnabled(false);
        w->setBackgroundRole(QPalette::Button);
    }
    activatePage(m_pages, PageDetail);
}

// Loads one version into the row and repaints the dialog. On failure the dialog still shows a row,
// but saving is switched off.
void TdlgProject::LoadRecord(qint64 ID, qint64 IDVer, bool NewVersion)
{
    const bool loaded = registers::guarded(m_app, this, u"LoadRecord"_s, [&] {
        TConnectionBracket bracket(m_app);
        const platform::ResultTable answer = TdsnProjectClient(bracket.channel()).getRecordInit(ID, IDVer);
        // Thrown before fillFrom clears the table, so the row from before stays in place when
        // nothing was found.
        if (answer.rowCount() == 0)
            throw platform::ServerError(0, u"Chyba: záznam projektu nebyl nalezen."_s);
        fillFrom(*mdData, answer);
        // The loaded values serve as a template: ID stays, so the project is the same, while
        // ID_VER 0 leads SaveRecord to add a version and the state returns to 10.
        if (NewVersion) {
            mdData->edit();
            mdData->setValue(u"ID_VER"_s, 0);
            mdData->setValue(u"ID_STATE"_s, 10);
            mdData->post();
        }
    });
    // Blocks the save button, so that neither old nor preset values can be written in place of the
    // record that did not load.
    if (!loaded)
        _bEnableEdit = false;
    // fillFrom empties the table before copying, so a failure there, or an answer never received,
    // may leave no row to show.
    if (mdData->isEmpty())
        presetDefaults();
    showValues();
    showStateName();
    UpdateControls();
}

// Works out from the row alone which fields and whether the save button are enabled. It changes no
// values, so it can be called after any change.
void TdlgProject::UpdateControls()
{
    try {
        const platform::DataSet& r = *mdData;
        // Both a row and the button have to exist before there is anything to judge.
        if (r.isEmpty() || !m_ok)
            return;
        for (const auto& [column, widget] : m_bound) {
            // Public support can be changed in state 10 and only while DEMINI_COUNT is 0; a count
            // of 1 already disables the box.
            if (column == u"ID_PUB"_s)
                widget->setEnabled(
                    rowId(r, u"ID_STATE"_s) == 10 && r.value(u"DEMINI_COUNT"_s).toLongLong() == 0);
            if (column == u"ID_INTF"_s)
                widget->setEnabled(m_app.hasRights(u"Role_Project_Economy_Edit"_s));
        }
        // Text made of blanks alone counts as empty.
        const auto filled
            = [&r](const char* column) { return !rowText(r, QLatin1String(column)).trimmed().isEmpty(); };
        const auto chosen = [&r](const char* column) { return rowId(r, QLatin1String(column)) > 0; };
        bool complete = false;
        if (_bContractType) {
            const QVariant concluded = r.value(u"START_DATE_PREP"_s);
            // A contract needs a manager and a date, which a project does not; a date whose msecs
            // are 0 counts as not entered.
            complete = chosen("ID_SUBJ") && chosen("ID_OWNER") && chosen("ID_MANAGER") && concluded.isValid()
                && !concluded.isNull() && concluded.value<platform::DateTime>().msecs() > 0 && filled("NAME");
        } else {
            complete = chosen("ID_SUBJ") && chosen("ID_PUB") && chosen("ID_TENAB") && chosen("ID_RATIO")
                && chosen("ID_PLACE") && chosen("ID_TYPE") && chosen("ID_OWNER") && filled("NAME")
                && filled("DESCRIPTION");
        }
        // _bEnableEdit outranks the field checks: after a failed load even a complete record
        // cannot be saved.
        m_ok->setEnabled(_bEnableEdit && complete);
    } catch (...) {
        // Enabling never stops the dialog.
        m_app.AddToLogCaught(this, u"UpdateControls"_s);
    }
}

void TdlgProject::pickOrganization()
{
    if (const std::unique_ptr<TOrganizationRecord> chosen = TfrmOrganization::pickInvestor(m_app, this)) {
        // The id, the name and the economic system come from the same organisation and are set
        // together, so the shown name matches the saved id. A cancelled picker leaves all three as
        // they were.
        setValue(u"ID_SUBJ"_s, chosen->ID);
        setValue(u"BUSSINESS_NAME"_s, chosen->BussinessName);
        setValue(u"ID_INTF"_s, chosen->IDIntfSub);
    }
    UpdateControls();
}

void TdlgProject::pickPerson(const QString& person)
{
    {
        // The inner block destroys the picker before the controls are updated. The chosen record
        // is a reference into the picker, so it must not be used after the block.
        TfrmContact picker(m_app, this, true);
        if (registers::execModal(picker) == QDialog::Accepted && picker.Selected()) {
            const TContactRecord& chosen = *picker.Selected();
            // For OWNER this sets ID_OWNER, the id that is saved, then FULL_NAME_OWNER and the
            // other display columns. Both looks show the same person, since their fields are bound
            // to the same columns.
            setValue(u"ID_"_s + person, chosen.Identity);
            setValue(u"FULL_NAME_"_s + person, chosen.FullName);
            setValue(u"PHONE_"_s + person, chosen.Phone);
            setValue(u"EMAIL_"_s + person, chosen.Email);
            setValue(u"GSM_"_s + person, chosen.Gsm);
            setValue(u"BUSSINESS_NAME_DEPT_"_s + person, chosen.OrganizationUnit);
            setValue(u"BUSSINESS_NAME_ORG_"_s + person, chosen.Organization);
        }
    }
    UpdateControls();
}

// pickerEdit connects a member function without arguments, so each person has a small one of its
// own that passes the word on.
void TdlgProject::pickCarrier()
{
    pickPerson(u"CARRIER"_s);
}

void TdlgProject::pickManager()
{
    pickPerson(u"MANAGER"_s);
}

void TdlgProject::pickOwner()
{
    pickPerson(u"OWNER"_s);
}

// Only observes the mouse entering a field that has a hint; the event is passed on, so the field
// behaves as usual.
bool TdlgProject::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter)
        if (auto* field = qobject_cast<QWidget*>(watched); field && m_hints.count(field))
            armHint(field);
    return QDialog::eventFilter(watched, event);
}

void TdlgProject::armHint(QWidget* field)
{
    // Stopping first keeps the timer of the previous field from hiding the new hint early.
    m_hintTimer->stop();
    // The field must already be in m_hints, as the event filter checks; the index operator would
    // add an empty entry for an unknown one.
    m_shownHint = m_hints[field];
    QToolTip::showText(field->mapToGlobal(field->rect().bottomRight()), m_shownHint.trimmed(), field);
    m_hintTimer->start();
}

// Runs when the timer expires and clears both the remembered text and the visible tooltip.
void TdlgProject::hideHints()
{
    m_hintTimer->stop();
    m_shownHint.clear();
    QToolTip::hideText();
}

// Copies the row into a record and sends it by one of three ways. It returns the Position from the
// answer for a new project and the ID for a new version or an update, so the caller must know
// which case it had. Errors are not caught here and reach the caller.
qint64 TdlgProject::SaveRecord(bool GetPosition)
{
    const platform::DataSet& r = *mdData;
    TProjectRecordInit record;
    record.Name = rowText(r, u"NAME"_s);
    record.Description = rowText(r, u"DESCRIPTION"_s);
    record.Goal = rowText(r, u"GOAL"_s);
    // The category comes from the look of the dialog, not from the row; the date is sent for a
    // contract only.
    if (_bContractType) {
        record.IdCat = 2;
        record.StartDatePrepare = r.value(u"START_DATE_PREP"_s).value<platform::DateTime>();
    } else {
        record.IdCat = 1;
    }
    record.ContractNum = rowText(r, u"CONTRACT_NUM"_s);
    record.IdSubj = rowId(r, u"ID_SUBJ"_s);
    record.IdPub = rowId(r, u"ID_PUB"_s);
    record.IdState = rowId(r, u"ID_STATE"_s);
    record.IdType = rowId(r, u"ID_TYPE"_s);
    record.Place = rowText(r, u"PLACE"_s);
    record.IdPlace = rowId(r, u"ID_PLACE"_s);
    record.IdRatio = rowId(r, u"ID_RATIO"_s);
    record.IdTenab = rowId(r, u"ID_TENAB"_s);
    record.ActionDescription = rowText(r, u"ACTION_DESCRIPTION"_s);
    record.StateDescription = rowText(r, u"STATE_DESCRIPTION"_s);
    record.BudgetDescription = rowText(r, u"BUDG_DESCRIPTION"_s);
    record.IdIntf = rowId(r, u"ID_INTF"_s);
    record.EcoUcsYes = rowText(r, u"ECO_UCS_YES"_s);
    record.EcoUcs = rowText(r, u"ECO_UCS"_s);
    record.IdOwner = rowId(r, u"ID_OWNER"_s);
    record.IdCarrier = rowId(r, u"ID_CARRIER"_s);
    record.IdManager = rowId(r, u"ID_MANAGER"_s);
    // The bracket is declared before the proxy that uses its channel, so it is destroyed after it.
    TConnectionBracket bracket(m_app);
    TdsnProjectClient proxy(bracket.channel());
    // Turns a missing answer into an exception, so the results below can be read without a null
    // test.
    const auto answered = [](std::unique_ptr<TResultRecord> answer) {
        if (!answer)
            throw registers::ERegisterNoAnswer("the server answered the save with no result");
        return answer;
    };
    // An ID of -1 adds a project; ID 7 with ID_VER 0 adds a version to project 7; ID 7 with ID_VER
    // 3 updates version 3.
    const qint64 project = rowId(r, u"ID"_s);
    // A new contract's place is the one in the contract list, which the server keeps as its own store.
    if (project <= 0)
        return answered(proxy.addRecordInit(TProjectRecordInit::ToJSON(&record),
                            _bContractType ? u"CAT_CONTRACT"_s : u"DEFAULT"_s, GetPosition))
            ->Position;
    // Set only from here on, so a new project is sent without an id.
    record.Id = project;
    const qint64 version = rowId(r, u"ID_VER"_s);
    if (version <= 0)
        return answered(proxy.addRecordInit(TProjectRecordInit::ToJSON(&record), u"DEFAULT"_s, GetPosition))
            ->ID;
    record.IdVersion = version;
    const qint64 written
        = answered(proxy.updRecordInit(TProjectRecordInit::ToJSON(&record), u"DEFAULT"_s, GetPosition))->ID;
    // Reached only when an existing contract version is updated, as both kinds of new record have
    // returned above.
    if (_bContractType) {
        record.StartDatePrepare = r.value(u"START_DATE_PREP"_s).value<platform::DateTime>();
        // The server writes all four key dates: those the card does not show go back as stored.
        const platform::ResultTable stored = proxy.getRecordVer(version);
        const auto storedDate = [&stored](const QString& column) {
            // A stored date that is absent or not a date goes back as an empty DateTime.
            const QVariant v = answers::contractKeyDates.first(stored, column);
            return v.canConvert<platform::DateTime>() ? v.value<platform::DateTime>() : platform::DateTime();
        };
        record.StartDateRun = storedDate(u"START_DATE_RUN"_s);
        record.StopDate = storedDate(u"STOP_DATE"_s);
        record.BillDate = storedDate(u"BILL_DATE"_s);
        // This is a second call, made after the update was answered: if it fails, the caller gets
        // an error although the first call went through.
        proxy.setProjectDates(TProjectRecordInit::ToJSON(&record));
    }
    return written;
}
