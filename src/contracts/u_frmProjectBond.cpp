/*
 * Runs the obligations tab of a contract's card: one list of obligations and two detail lists,
 * subjects and task links, that hang on its current row. One function decides by action name what
 * may run, and each command finds its tab by climbing from the list it was started on. Writes go
 * through the data module and mostly answer with a position, to which the tab then moves the list.
 * Deleting, attaching or detaching a task reloads the whole card first and only then places the
 * links list, because the reload moves that list itself.
 */
#include "contracts/u_frmProjectBond.h"

#include "app/u_dmAppSession.h"
#include "contracts/u_frmProjectSubj.h"
#include "lists/u_Pagination.h"
#include "planning/u_frmProjectTask.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "platform/widgets/PaintNow.h"
#include "server/u_ServerClass.h"
#include "server/u_recProjectBond.h"
#include "toolkit/u_DialogParts.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dmRegister.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace registers;
using platform::column;
using platform::ColumnType;

namespace {

using ProjectBondRec = TProjectBondRecord;

// The TASK_TYPE of a link that leads to a task; a link to a schedule step has another value. It is
// both the type attachTask writes and the one bondTabAllows asks for before a task may be edited,
// deleted or processed.
const QString TaskLink = u"TASK"_s;

// Looks at the card and not at a row. Without a card the answer is no, so a list shown outside one
// offers no operation, and both flags have to be set on the card.
bool bondEditor(const RightsContext& c)
{
    return c.card && c.card->flag(ProjectFlag::Editable) && c.card->flag(ProjectFlag::CanEditProject);
}

// An operation of the tab as a command of the list it acts on.
Command operation(const QString& name, const QString& caption, const QString& hint,
    void (TfrmProjectBond::*run)(), bool separator = false)
{
    Command c;
    c.name = name;
    c.caption = caption;
    c.hint = hint;
    // The name is captured by value because the command outlives this call. It serves twice, as
    // the command's own name and as the key in bondTabAllows; a name that function does not know
    // leaves the command disabled for good.
    c.enabled = [name](const RightsContext& context) { return bondTabAllows(name, context); };
    // The declaration is shared by all tabs, so the command holds a member pointer and no tab. The
    // tab is looked up from the view at each run; a view outside such a tab does nothing.
    c.run = [run](TRegisterView& view) {
        if (TfrmProjectBond* tab = TfrmProjectBond::of(view))
            (tab->*run)();
    };
    // Each operation moves its list itself.
    c.reload = false;
    c.separator = separator;
    return c;
}

Declaration declareBond()
{
    Declaration d;
    d.name = u"ProjectBond"_s;
    d.word = u"Bond"_s;
    d.caption = u"Závazky"_s;
    d.dialogCaption = u"Karta závazku"_s;
    d.proxy = registerProxy<TdsnProjectBondClient>();
    d.scope = Scope::Version;
    d.scopeColumn = u"ID_VER"_s;
    // Newest first until the user sorts by a column.
    d.resetOrder = { u"ID"_s, true };
    d.actions = New | Edit | Delete;
    d.record = recordClass<ProjectBondRec>(&ProjectBondRec::ID);
    d.newOnEmptyDoubleClick = true;
    d.columns = { column(u"NAME"_s, ColumnType::Text, 2000, u"Název závazku"_s, 250),
        column(u"DATE_FULFILLMENT"_s, ColumnType::DateTime, 0, u"Datum plnění závazku"_s, 120),
        column(u"TEXT_FULFILLMENT"_s, ColumnType::Text, 100, u"Plnění závazku - text"_s, 150),
        column(u"DATE_DURATION"_s, ColumnType::DateTime, 0, u"Doba trvání závazku"_s, 120),
        column(u"TEXT_DURATION"_s, ColumnType::Text, 100, u"Trvání závazku - text"_s, 150),
        column(u"NAME_STATE"_s, ColumnType::Text, 100, u"Stav závazku"_s, 120),
        column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18) };
    // Added here so that the audit columns stand between STATE and the notification columns in
    // d.columns.
    for (const platform::Column& c : auditGridColumns())
        d.columns.push_back(c);
    d.columns.insert(d.columns.end(),
        { column(u"NOTIF"_s, ColumnType::Text, 1, u"Notifikovat"_s, 80),
            column(u"NOTIF_DATE"_s, ColumnType::DateTime, 0, u"Datum notifikace"_s, 110),
            column(u"DESCRIPTION"_s, ColumnType::Text, 4000, {}, 0, false),
            column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
            column(u"ID_VER"_s, ColumnType::Id, 0, {}, 0, false),
            column(u"ID_STATE"_s, ColumnType::Id, 0, {}, 0, false) });
    // The state's name from the code list; a title click on it sorts by ID_STATE.
    d.lookups = { { u"NAME_STATE"_s, u"ID_STATE"_s, u"mdBondState"_s } };
    d.sortKeys = { { u"NAME_STATE"_s, u"ID_STATE"_s } };
    d.icons = { { u"STATE"_s, RowIcon::State } };

    using K = Field::Kind;
    Field content = field<ProjectBondRec>(K::Memo, u"NAME"_s, u"Obsah závazku"_s, &ProjectBondRec::Name);
    content.hint = u"Vypište obsah závazku stručně a výstižně"_s;
    Field durationText
        = field<ProjectBondRec>(K::Text, u"TEXT_DURATION"_s, u"Text"_s, &ProjectBondRec::TextDuration);
    // The same 100 as the size of the TEXT_DURATION column above. The two are kept equal by hand,
    // here and for the fulfilment text, so change them together.
    durationText.maxLength = 100;
    durationText.beside = true;
    durationText.hint = u"Text k termínu trvání závazku"_s;
    Field fulfilmentText
        = field<ProjectBondRec>(K::Text, u"TEXT_FULFILLMENT"_s, u"Text"_s, &ProjectBondRec::TextFulfilment);
    fulfilmentText.maxLength = 100;
    fulfilmentText.beside = true;
    fulfilmentText.hint = u"Text k termínu plnění závazku"_s;
    Field state
        = field<ProjectBondRec>(K::Lookup, u"ID_STATE"_s, u"Stav závazku"_s, &ProjectBondRec::IdState);
    state.lookupTable = u"mdBondState"_s;
    state.hint = u"Vyberte stav závazku"_s;
    Field notify
        = field<ProjectBondRec>(K::Check, u"NOTIF"_s, u"Zaslat notifikaci"_s, &ProjectBondRec::Notification);
    // The tick only shows what the row holds: "A" from newRow on a new obligation, the stored
    // value on an old one.
    notify.enabled = [](const Values&) { return false; };
    d.requiredBackground = RequiredBackground;
    // Only content and state are mandatory on their own. That at least one of the two dates and
    // two texts is filled concerns four fields at once, so no single field can say it and
    // bondSavable checks it.
    d.fields = { content.mandatory(),
        field<ProjectBondRec>(
            K::Date, u"DATE_DURATION"_s, u"Termín trvání závazku"_s, &ProjectBondRec::DateDuration),
        durationText,
        field<ProjectBondRec>(
            K::Date, u"DATE_FULFILLMENT"_s, u"Termín plnění závazku"_s, &ProjectBondRec::DateFulfillment),
        fulfilmentText, state.mandatory(), notify,
        field<ProjectBondRec>(
            K::Date, u"NOTIF_DATE"_s, u"Datum notifikace"_s, &ProjectBondRec::NotificationDate),
        field<ProjectBondRec>(K::Hidden, u"ID_VER"_s, {}, &ProjectBondRec::IDVer),
        // The card has no control for it: the stored description goes back as it was read.
        field<ProjectBondRec>(K::Hidden, u"DESCRIPTION"_s, {}, &ProjectBondRec::Description) };
    // A new obligation starts in state 1 and sends a notification.
    d.newRow = [](platform::DataSet& row) {
        // Both values already meet bondSavable, which wants a state above 0 and "A" on a new row.
        // The user is left to enter the content and one of the terms.
        row.setValue(u"ID_STATE"_s, qint64(1));
        row.setValue(u"NOTIF"_s, u"A"_s);
    };
    d.saveEnabled = bondSavable;
    // The declaration handed in is not needed, as TdlgProjectBond asks projectBond() for it. That
    // is also why the dialog may only be made later, from this lambda: making one while
    // declareBond runs would enter the accessor's static again before it is ready.
    d.dialog = [](const Declaration&, TdmAppSession& app, QWidget* owner) {
        return std::unique_ptr<TRegisterDialog>(std::make_unique<TdlgProjectBond>(app, owner));
    };
    // Translates the uniform actions into the tab's action names, New into actBondNew for example,
    // so that the rules for all three lists stay in bondTabAllows.
    d.rights = [](Action action, const RightsContext& c) {
        switch (action) {
        case New:
            return bondTabAllows(u"actBondNew"_s, c);
        case Edit:
            return bondTabAllows(u"actBondEdit"_s, c);
        case Delete:
            return bondTabAllows(u"actBondDel"_s, c);
        default:
            return false;
        }
    };
    d.toolbar = { u"actBondNew"_s, u"actBondEdit"_s, u"actBondDel"_s };
    d.popup = d.toolbar;
    d.captions = { { New, { u"Nový závazek"_s, u"Přidat závazek"_s } },
        { Edit, { u"Editovat závazek"_s, u"Editovat závazek"_s } },
        { Delete, { u"Odebrat závazek"_s, u"Odebrat závazek"_s } } };
    return d;
}

// A list under the current obligation: filtered by it, the empty text without one, and never
// reset (its last order stays in force); no actions of the uniform set.
Declaration detailOf(const QString& name, const QString& word, const QString& caption)
{
    Declaration d;
    d.name = name;
    d.word = word;
    d.caption = caption;
    d.scope = Scope::Master;
    d.scopeColumn = u"ID_BOND"_s;
    d.emptyKeyWithoutMaster = true;
    d.resetOnOpen = false;
    d.actions = 0;
    // With no uniform actions there is nothing to grant. What the user can do on a detail list
    // comes from its commands, each with its own enabled test.
    d.rights = [](Action, const RightsContext&) { return false; };
    return d;
}

Declaration declareBondTask()
{
    Declaration d = detailOf(u"ProjectBondTask"_s, u"BondTask"_s, u"Úkoly"_s);
    d.proxy = registerProxy<TdsnProjectBondTaskClient>();
    d.record = recordClass<TProjectBondTaskRecord>(&TProjectBondTaskRecord::Id);
    // Its task writes change what the card shows.
    d.reloadsCard = true;
    // Two ids must not be mixed up: ID is the link's own and ID_TASK the task's. If link 40 leads
    // to task 7, detaching sends 40, while editing, processing and deleting send 7.
    d.columns = { column(u"TASK_TYPE"_s, ColumnType::Text, 4, u"Typ"_s, 18),
        column(u"NAME"_s, ColumnType::Text, 200, u"Název úkolu"_s, 300),
        column(u"START_DATE"_s, ColumnType::DateTime, 0, u"Začátek"_s, 100),
        column(u"STOP_DATE"_s, ColumnType::DateTime, 0, u"Konec"_s, 100),
        column(u"CREATE_PERSON_NAME"_s, ColumnType::Text, 120, u"Založil"_s, 150),
        column(u"CREATE_TIME"_s, ColumnType::DateTime, 0, u"Založeno dne"_s, 150),
        column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_BOND"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_TASK"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_VER"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"CREATE_ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false) };
    d.icons = { { u"TASK_TYPE"_s, RowIcon::LinkKind } };
    d.commands = { operation(u"actBondTaskNew"_s, u"Nový úkol"_s, u"Nový úkol"_s, &TfrmProjectBond::newTask),
        operation(u"actBondTaskEdit"_s, u"Editovat úkol"_s, u"Editovat úkol"_s, &TfrmProjectBond::editTask),
        operation(u"actBondTaskDel"_s, u"Smazat úkol"_s, u"Smazat úkol"_s, &TfrmProjectBond::delTask),
        operation(u"actBondTaskAttach"_s, u"Připojit úkol"_s, u"Připojit existující úkol"_s,
            &TfrmProjectBond::attachTask, true),
        operation(u"actBondTaskDetach"_s, u"Odpojit úkol"_s, u"Odpojit úkol"_s, &TfrmProjectBond::detachTask),
        operation(u"actBondTaskWork"_s, u"Zpracovat úkol"_s, u"Zpracovat úkol"_s, &TfrmProjectBond::workTask,
            true) };
    return d;
}

Declaration declareBondSubj()
{
    Declaration d = detailOf(u"ProjectBondSubj"_s, u"BondSubj"_s, u"Povinné subjekty"_s);
    d.proxy = registerProxy<TdsnProjectBondSubjClient>();
    d.record = recordClass<TProjectBondSubjRecord>(&TProjectBondSubjRecord::Id);
    d.columns = { column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
        column(u"SUBJ_TYPE"_s, ColumnType::Text, 4, u"TP"_s, 18),
        column(u"EXTERNAL_FLAG"_s, ColumnType::Text, 20, u"EX"_s, 18),
        column(u"BUSSINESS_NAME"_s, ColumnType::Text, 120, u"Jméno/název"_s, 200),
        column(u"ADDRESS"_s, ColumnType::Text, 200, u"Adresa"_s, 200),
        column(u"PHONE"_s, ColumnType::Text, 16, u"Tel."_s, 130),
        column(u"GSM"_s, ColumnType::Text, 16, u"GSM"_s, 130),
        column(u"EMAIL"_s, ColumnType::Text, 100, u"E-mail"_s, 100),
        column(u"FAX"_s, ColumnType::Text, 16, u"Fax"_s, 130),
        column(u"ICO"_s, ColumnType::Text, 10, u"IČ"_s, 80),
        column(u"DIC"_s, ColumnType::Text, 16, u"DIČ"_s, 90),
        column(u"CREATE_PERSON_NAME"_s, ColumnType::Text, 120, u"Vytvořil"_s, 100),
        column(u"CREATE_TIME"_s, ColumnType::DateTime, 0, u"Datum vytvoření"_s, 100),
        column(u"WEB"_s, ColumnType::Text, 100, {}, 0, false),
        column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_BOND"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_PROJECT_SUBJ"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_SUBJ"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_FORM"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"CREATE_ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false) };
    d.icons = { { u"STATE"_s, RowIcon::State } };
    // A subject is only added or removed, there is no editing of it here; so a double click on
    // this list adds one.
    d.commands = { operation(u"actBondSubjNew"_s, u"Nový povinný subjekt"_s, u"Nový povinný subjekt"_s,
                       &TfrmProjectBond::newBondSubj),
        operation(u"actBondSubjDel"_s, u"Odstranit povinný subjekt"_s, u"Odstranit povinný subjekt"_s,
            &TfrmProjectBond::delBondSubj) };
    return d;
}

// A date counts as given only with a millisecond count above zero, so a zero date reads as none.
bool dateGiven(const Values& value, const QString& column)
{
    return value(column).value<platform::DateTime>().msecs() > 0;
}

// Blanks alone do not count: three spaces trim to nothing and are refused. The trimmed text is
// used for the test only, the value stays as typed.
bool textGiven(const Values& value, const QString& column)
{
    return !value(column).toString().trimmed().isEmpty();
}

} // namespace

// This accessor and the two after it each keep a static of their own, built by the first caller,
// so no order of initialisation between source files matters.
const Declaration& registers::projectBond()
{
    static const Declaration d = declareBond();
    return d;
}

const Declaration& registers::projectBondTask()
{
    static const Declaration d = declareBondTask();
    return d;
}

const Declaration& registers::projectBondSubj()
{
    static const Declaration d = declareBondSubj();
    return d;
}

// One chain of tests for all three lists. The context is that of the list the action belongs to,
// so hasRow means an obligation for actBondEdit but a link for actBondTaskDetach. The card is
// asked first, for every action, and an unknown name falls through to false.
bool registers::bondTabAllows(const QString& action, const RightsContext& c)
{
    if (!bondEditor(c))
        return false;
    // The lists under the obligations see its current row as their master's.
    const bool obligation = !c.masterState.isEmpty();
    if (action == u"actBondNew"_s)
        return true;
    if (action == u"actBondEdit"_s || action == u"actBondDel"_s)
        return c.hasRow && c.state == u"A"_s;
    // These add a row, so their own list may be empty; they only need an obligation to hang the
    // new row on.
    if (action == u"actBondTaskNew"_s || action == u"actBondTaskAttach"_s || action == u"actBondSubjNew"_s)
        return obligation;
    // A schedule step is no task: its link can only be undone.
    if (action == u"actBondTaskEdit"_s || action == u"actBondTaskDel"_s || action == u"actBondTaskWork"_s)
        return c.hasRow && c.value(u"TASK_TYPE"_s).toString() == TaskLink;
    // Asks for a row of whatever type, so a link to a schedule step, refused by the test above,
    // can still be detached.
    if (action == u"actBondTaskDetach"_s || action == u"actBondSubjDel"_s)
        return c.hasRow;
    return false;
}

bool registers::bondSavable(const Values& value)
{
    // A stored obligation keeps whatever notification it has: the card cannot change it.
    if (value(u"ID"_s).toLongLong() <= 0 && value(u"NOTIF"_s).toString() != u"A"_s)
        return false;
    // A new row with content, state 1, NOTIF "A" and nothing but a duration text passes, since one
    // of the four term entries is enough. With all four empty or blank it fails, and so it does
    // with a state of 0, which a missing state converts to.
    return textGiven(value, u"NAME"_s) && value(u"ID_STATE"_s).toLongLong() > 0
        && (dateGiven(value, u"DATE_DURATION"_s) || dateGiven(value, u"DATE_FULFILLMENT"_s)
            || textGiven(value, u"TEXT_DURATION"_s) || textGiven(value, u"TEXT_FULFILLMENT"_s));
}

TdlgProjectBond::TdlgProjectBond(TdmAppSession& app, QWidget* owner)
    : TdlgRegister(projectBond(), app, owner)
{
    setObjectName(u"dlgProjectBond"_s);
}

// The order of the steps matters. The data module comes before the pages that show its lists, the
// three views before the links between them, and the content memo before the signals that write
// into it. The data module has the tab as its QObject parent and goes with it.
TfrmProjectBond::TfrmProjectBond(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer)
    : TProjectDetailForm(Owner, ID, IDVer)
    , m_app(app)
    , m_dmData(new TdmProjectBond(app, this, ID, IDVer))
    , m_pages(new QTabWidget(this))
{
    setObjectName(u"frmProjectBond"_s);
    setWindowTitle(projectBond().caption);
    m_pages->setObjectName(u"pgcBond"_s);
    // Makes a view on a list the data module already holds and adds it as a page. The list's
    // request for fresh controls goes to the tab and not just to its own view, because the current
    // obligation decides what the detail lists allow.
    const auto page = [&](TdmRegister* data, const QString& name, const QString& caption) {
        auto* const view
            = new TRegisterView(data->declaration(), app, m_pages, { ID, IDVer, this, false, data });
        view->setObjectName(name);
        m_pages->addTab(view, caption);
        connect(data, &TdmRegister::updateControlsRequested, this, &TfrmProjectBond::UpdateControls);
        return view;
    };
    // The obligations have to stay on page 0: the handler of a page change takes any higher index
    // for a detail list and reads it afresh.
    m_bond = page(m_dmData->bond(), u"tsBond"_s, u"Závazky"_s);
    m_subj = page(m_dmData->bondSubj(), u"tsBondSubj"_s, u"Povinné subjekty"_s);
    m_task = page(m_dmData->bondTask(), u"tsBondTask"_s, u"Úkoly"_s);
    m_subj->followMaster(*m_bond, false);
    m_task->followMaster(*m_bond, false);
    // A double click on a link edits it, on an empty list makes a new task; on the subjects it
    // always adds one; each only when its action is enabled.
    m_task->setDoubleClick([this] {
        // Going through the action instead of calling newTask or editTask puts the double click
        // under the same rule as the button. On a link to a schedule step the edit action is
        // disabled, so nothing happens.
        QAction* const act = m_task->command(
            m_dmData->bondTask()->md()->isEmpty() ? u"actBondTaskNew"_s : u"actBondTaskEdit"_s);
        if (act && act->isEnabled())
            act->trigger();
        return true;
    });
    m_subj->setDoubleClick([this] {
        if (QAction* const act = m_subj->command(u"actBondSubjNew"_s); act && act->isEnabled())
            act->trigger();
        return true;
    });

    m_content = new QPlainTextEdit(this);
    m_content->setObjectName(u"memBondName"_s);
    m_content->setReadOnly(true);
    m_content->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_content->setMaximumHeight(90);
    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages, 1);
    auto* const caption = new QLabel(u"Obsah"_s, this);
    caption->setBuddy(m_content);
    layout->addWidget(caption);
    layout->addWidget(m_content);
    // Bound to the obligations' data and not to a page, so the content follows the current
    // obligation whichever page is in front.
    connect(m_dmData->bond()->md(), &platform::DataSet::afterScroll, this, &TfrmProjectBond::showContent);
    connect(m_dmData->bond()->md(), &platform::DataSet::reset, this, &TfrmProjectBond::showContent);

    // Only the first list is read now. The page is set before the page change is connected, so no
    // detail list is read on the way.
    m_bond->open();
    m_pages->setCurrentIndex(0);
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        // A detail list is read afresh, for the obligation current now, each time its page shows.
        if (index > 0)
            static_cast<TRegisterView*>(m_pages->widget(index))->moveTo(1);
        UpdateControls();
    });
    showContent();
    UpdateControls();
}

TfrmProjectBond::~TfrmProjectBond() = default;

// Climbs the whole chain of parents, because a QTabWidget keeps its pages in an inner stack and
// the tab is not the direct parent of its views.
TfrmProjectBond* TfrmProjectBond::of(const QWidget& view)
{
    for (QObject* up = view.parent(); up; up = up->parent())
        if (auto* tab = qobject_cast<TfrmProjectBond*>(up))
            return tab;
    return nullptr;
}

// The obligations come first, back at the position they were on, since the detail lists are
// filtered by the current one. Of the details only the page in front is read again; the other is
// read when it is next shown.
void TfrmProjectBond::ReloadData()
{
    platform::widgets::paintNow(this);
    m_bond->moveTo(m_dmData->bond()->pgntn()->RecNo());
    if (m_pages->currentWidget() == m_task)
        m_task->moveTo(1);
    else if (m_pages->currentWidget() == m_subj)
        m_subj->moveTo(1);
    UpdateControls();
}

void TfrmProjectBond::UpdateControls()
{
    // m_task is the last view the constructor sets. A signal that arrives while the pages are
    // still being built is dropped here, and the constructor calls this method once more at its
    // end.
    if (!m_task)
        return;
    for (TRegisterView* view : { m_bond, m_subj, m_task })
        view->UpdateControls();
}

// The reload takes this tab with it, and ReloadData puts the links list on row 1 if its page is in
// front. A caller that wants another row has to move there after this call, not before.
void TfrmProjectBond::RefreshProject()
{
    reloadHostCard(*this, this);
    UpdateControls();
}

void TfrmProjectBond::showContent()
{
    const platform::DataSet& rows = *m_dmData->bond()->md();
    m_content->setPlainText(rows.isEmpty() ? QString() : rows.value(u"NAME"_s).toString());
}

void TfrmProjectBond::newBondSubj()
{
    // The choice is made before the connection bracket opens, so the bracket does not span the
    // time the user takes. Cancelling, or accepting without a selection, writes nothing.
    TfrmProjectSubjPicker picker(m_app, this, IDProject(), IDVersion(), this);
    if (execModal(picker) != QDialog::Accepted || !picker.Selected())
        return;
    TConnectionBracket bracket(m_app);
    m_subj->moveTo(m_dmData->addBondSubj(picker.Selected()->ID));
}

void TfrmProjectBond::delBondSubj()
{
    if (platform::MessageBoxes::questionYesNo(m_app.getMess(u"frmProjectBond\\Delete_BondSubj"_s))
        != platform::MessageBoxes::Yes)
        return;
    TConnectionBracket bracket(m_app);
    // The id is that of the binding, not of the party, and the answer is a position for the list
    // to settle on. No card reload follows, unlike after the task writes.
    m_subj->moveAfterRemoval(m_dmData->delBondSubj(m_dmData->bondSubj()->currentId()));
}

// The common path of making, editing and processing a task on the obligations tab. A taskId of -1
// asks for a new task; the card is told the current obligation in each case.
void TfrmProjectBond::runTaskCard(const QString& logName, bool solving, qint64 taskId, bool refresh)
{
    auto dialog = std::make_unique<TdlgProjectTask>(m_app, this, solving);
    // Link and position are noted before the card runs, as the list may be read again before
    // showLink needs them. For a new task the current link is not the one to return to, hence -1.
    const qint64 linkId = taskId > 0 ? m_dmData->bondTask()->currentId() : -1;
    dialog->setBond(m_dmData->currentBond());
    // The task belongs to the version and is saved on the task register's own store.
    dialog->scopeKey = IDVersion();
    dialog->store = projectTask().store;
    const int recNo = m_dmData->bondTask()->pgntn()->RecNo();
    const std::unique_ptr<TRegisterDialog> card = std::move(dialog);
    // The callback refers to local variables, so it may run only while runCard has not returned.
    // It casts back to the type made at the top of this method to learn the id of the saved task.
    m_task->runCard(logName, card, taskId, refresh,
        [&](qint64) { showLink(recNo, linkId, static_cast<const TdlgProjectTask&>(*card).savedId()); });
}

void TfrmProjectBond::newTask()
{
    runTaskCard(u"actBondTaskNewExecute"_s, false, -1, true);
}

void TfrmProjectBond::editTask()
{
    runTaskCard(u"actBondTaskEditExecute"_s, false,
        m_dmData->bondTask()->md()->value(u"ID_TASK"_s).toLongLong(), true);
}

// Same task as in editTask, but the card is opened for solving and without the refresh.
void TfrmProjectBond::workTask()
{
    runTaskCard(u"actBondTaskWorkExecute"_s, true,
        m_dmData->bondTask()->md()->value(u"ID_TASK"_s).toLongLong(), false);
}

void TfrmProjectBond::delTask()
{
    if (platform::MessageBoxes::questionYesNo(m_app.getMess(u"frmProjectTask\\Delete_Task"_s))
        != platform::MessageBoxes::Yes)
        return;
    const platform::DataSet& links = *m_dmData->bondTask()->md();
    // Link and position are read before the deletion, because the reload that follows reads the
    // list again and the current row may then be another.
    const qint64 linkId = m_dmData->bondTask()->currentId();
    const int recNo = m_dmData->bondTask()->pgntn()->RecNo();
    {
        TConnectionBracket bracket(m_app);
        // The answer is a position in the task register's list, not in this one, so it is not
        // used; showLink finds the row by the link's id instead.
        m_dmData->delTask(links.value(u"ID_TASK"_s).toLongLong());
    }
    RefreshProject();
    showLink(recNo, linkId, -1);
}

void TfrmProjectBond::attachTask()
{
    TfrmProjectTaskPicker picker(m_app, this, IDProject(), IDVersion(), this);
    if (execModal(picker) != QDialog::Accepted || !picker.Selected())
        return;
    // Declared outside the block because it is needed after the reload, while the bracket is to
    // cover the write alone.
    qint64 position = 0;
    {
        TConnectionBracket bracket(m_app);
        position = m_dmData->attachTask(picker.Selected()->ID, TaskLink);
    }
    RefreshProject();
    m_task->moveTo(position);
}

void TfrmProjectBond::detachTask()
{
    if (platform::MessageBoxes::questionYesNo(m_app.getMess(u"frmProjectTask\\DeAttach_Task"_s))
        != platform::MessageBoxes::Yes)
        return;
    const platform::DataSet& links = *m_dmData->bondTask()->md();
    qint64 position = 0;
    {
        TConnectionBracket bracket(m_app);
        // The type is taken from the row and not fixed as TaskLink, since links to schedule steps
        // are removed this way too.
        position
            = m_dmData->detachTask(m_dmData->bondTask()->currentId(), links.value(u"TASK_TYPE"_s).toString());
    }
    RefreshProject();
    m_task->moveAfterRemoval(position);
}

// Looks for the row in steps: the old link at the old position, then the task there, then the task
// at the end of the list. Say recNo is 21, linkId -1 and the new task 57: the list moves to 21
// and, if 57 is not among those rows, to the last record, say 43, to look again.
void TfrmProjectBond::showLink(int recNo, qint64 linkId, qint64 taskId)
{
    // Positions count from 1, so a lower recNo such as 0 is raised.
    m_task->moveTo(std::max(recNo, 1));
    platform::DataSet& links = *m_dmData->bondTask()->md();
    if (linkId > 0 && links.locate(u"ID"_s, { linkId }))
        return;
    // Stops if there is no task to look for, as after a deletion, which passes -1, or if its link
    // is already among the rows read.
    if (taskId <= 0 || links.locate(u"ID_TASK"_s, { taskId }))
        return;
    // A new task's link: the server lists new links last unless the user sorted otherwise.
    m_task->moveTo(m_dmData->bondTask()->pgntn()->RecordCount());
    // The result is not checked: with another sort order the link may be elsewhere, and the list
    // then just stays at its end.
    links.locate(u"ID_TASK"_s, { taskId });
}
