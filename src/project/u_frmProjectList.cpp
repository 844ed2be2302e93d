/*
 * Builds the project card: a header, two toolbars of tab buttons and the tab pages themselves. The
 * data module loads the project, its version, team and editors; from these the card computes the
 * user's rights, keeps them on itself and copies them to each tab. Tabs are created on demand
 * through the window catalog, at most one per kind when opened by a button. A reload repeats the
 * chain in the same order: data, rights, header, then the tabs. A contract uses the same card with
 * other labels and the other toolbar.
 */
#include "project/u_frmProjectList.h"

#include "app/u_WindowCatalog.h"
#include "app/u_dmAppSession.h"
#include "platform/DataSet.h"
#include "platform/ScreenCursor.h"
#include "platform/widgets/PaintNow.h"
#include "project/u_ProjectCardRights.h"
#include "project/u_dmProjectList.h"
#include "project/u_frmProjectView.h"

#include <QAction>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString DesignCaption = u"Karta projektu"_s;
const QString ContractCaption = u"Karta smlouvy se závazky"_s;

// A missing table and an empty one are treated alike. Callers ask this before they read a value of
// the current row.
bool listHasRow(const platform::DataSet* table)
{
    return table && !table->isEmpty();
}

// The width at which a line edit shows its whole text: the text, the edit's own margins and the
// frame its style draws around them.
int headerFieldWidth(const QLineEdit& edit)
{
    constexpr int EditMargin = 2; // either side of the text, within the frame
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.lineWidth
        = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    const QMargins margins = edit.textMargins();
    // A text 80 pixels wide with no text margins asks for 80 + 2 * 2 + 1 = 85 pixels; the style
    // then adds the frame around that.
    const QSize text(edit.fontMetrics().horizontalAdvance(edit.text()) + 2 * EditMargin + margins.left()
            + margins.right() + 1,
        edit.fontMetrics().height());
    return edit.style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, &edit).width();
}

// The flags the card hands to its tabs; it keeps CanViewProjectEconomy to itself.
constexpr ProjectFlag PassedFlags[] = { ProjectFlag::CanEditProjectAppr, ProjectFlag::CanEditProjectTeam,
    ProjectFlag::CanEditProjectIndicator, ProjectFlag::CanEditProjectDecision, ProjectFlag::InProjectTeam,
    ProjectFlag::IsEditor, ProjectFlag::CanEditProjectDeMinimis, ProjectFlag::CanEditProjectOrg,
    ProjectFlag::CanEditProjectPlan, ProjectFlag::CanEditProjectTimeSheet,
    ProjectFlag::CanEditProjectIncident, ProjectFlag::CanEditProjectBill, ProjectFlag::CanEditProjectCost,
    ProjectFlag::CanEditProjectTask, ProjectFlag::CanEditProjectDoc, ProjectFlag::CanEditProjectEconomy,
    ProjectFlag::CanEditProjectSheet };

} // namespace

// The table drives createToolbars and openTab. The same kind may stand on both toolbars, as
// TfrmProjectTeam does, so the action name and not the kind identifies a button. The vector is
// static and constant, which lets the click handlers keep references to its elements.
const std::vector<TfrmProjectList::TabButton>& TfrmProjectList::tabButtons()
{
    // Project toolbar first, in its order, then the contract toolbar's own buttons.
    static const std::vector<TabButton> buttons = {
        { "actProjectView", "Přehled projektu", "Přehled projektu", "TfrmProjectView", true, false, true },
        { "actProjectEditor", "Editoři projektu", "Seznam editorů projektu", "TfrmProjectEditor", true, false,
            false },
        { "actProjectOrg", "Identifikátory projektu", "Identifikátory projektu (ORG)", "TfrmProjectOrg", true,
            false, false },
        { "actProjectDemini", "De minimis", "De minimis", "TfrmProjectDemini", true, false, false },
        { "actProjectTeam", "Projektový tým", "Projektový tým projektu", "TfrmProjectTeam", true, false,
            true },
        { "actProjectIndi", "Monitorovací indikátory", "Monitorovací indikátory projektu",
            "TfrmProjectIndicator", true, false, false },
        { "actProjectPlan", "Opatření plánu", "Opatření strategického plánu", "TfrmProjectPlan", true, false,
            false },
        { "actProjectAppr", "Stanoviska", "Stanoviska projektu", "TfrmProjectAppr", true, false, false },
        { "actProjectDeci", "Usnesení", "Usnesení k projektu", "TfrmProjectDeci", true, false, false },
        { "actProjectTimeSheet", "Harmonogram", "Harmonogram projektu", "TfrmProjectTimeSheet", true, false,
            false },
        { "actProjectBill", "Rozpočet", "Rozpočet projektu", "TfrmProjectBill", true, false, false },
        { "actProjectCost", "Provozní náklady", "Provozní náklady projektu", "TfrmProjectCost", true, false,
            false },
        { "actProjectDocs", "Dokumenty", "Dokumenty projektu", "TfrmProjectDocs", true, false, false },
        { "actProjectInci", "Incidenty", "Seznam incidentů projektu", "TfrmProjectInci", true, false, false },
        { "actProjectTask", "Úkoly", "Úkoly projektu", "TfrmProjectTask", true, false, false },
        { "actProjectEconomy", "Ekonomické doklady", "Ekonomické doklady", "TfrmProjectEconomy", true, false,
            false },
        { "actProjectEcoAll", "Přehled dokladů", "Chronologický přehled ekonomických dokladů",
            "TfrmProjectEcoAll", true, false, false },
        { "actProjectAction", "Akce projektu", "Akce projektu", "TfrmProjectAction", true, false, false },
        { "actContractView", "Přehled smlouvy", "Přehled smlouvy", "TfrmProjectView", false, true, true },
        { "actContractEditor", "Editoři smlouvy", "Seznam editorů smlouvy", "TfrmProjectEditor", false, true,
            false },
        { "actContractTeam", "Realizační tým", "Realizační tým smlouvy", "TfrmProjectTeam", false, true,
            true },
        { "actContractSubj", "Smluvní strany", "Smluvní strany", "TfrmProjectSubj", false, true, false },
        { "actContractBond", "Závazky", "Seznam závazků", "TfrmProjectBond", false, true, false },
        { "actContractDocs", "Dokumenty", "Dokumenty smlouvy", "TfrmProjectDocs", false, true, false },
        { "actContractTask", "Úkoly", "Úkoly smlouvy", "TfrmProjectTask", false, true, false },
        { "actContractAddition", "Dodatky", "Dodatky", "TfrmProjectAddition", false, true, false },
    };
    return buttons;
}

// The order matters: the toolbars and the tab widget exist before the rights are computed, and the
// data is loaded before anything reads it. The first tab comes last because it takes over the
// rights and the look.
TfrmProjectList::TfrmProjectList(TdmAppSession& app, QWidget* owner, qint64 ID, qint64 IDVer)
    : TProjectDetailForm(owner, ID, IDVer)
    , m_app(app)
    , m_dmData(new TdmProjectList(app, this, ID, IDVer))
{
    setObjectName(u"frmProjectList"_s);
    resize(980, 600);
    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    auto* const header = new QGridLayout;
    // The number, the author and the time above the name, which gets the whole width.
    const struct {
        // The caption goes to grid column "at" and the edit to the next one, across "span"
        // columns. The name has at 0 and span 5, so its edit covers columns 1 to 5 of the second
        // row.
        const char* column;
        QString caption;
        int row, at, span;
    } fields[]
        = { { "PROJECT_ID", u"ID projektu"_s, 0, 0, 1 }, { "CREATE_PERSON_NAME", u"Založil"_s, 0, 2, 1 },
              { "CREATE_TIME", u"Datum a čas"_s, 0, 4, 1 }, { "NAME", u"Název projektu"_s, 1, 0, 5 } };
    for (const auto& f : fields) {
        auto* const label = new QLabel(f.caption);
        auto* const edit = new QLineEdit;
        edit->setObjectName(u"edt"_s + QLatin1String(f.column));
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
        label->setBuddy(edit);
        header->addWidget(label, f.row, f.at);
        header->addWidget(edit, f.row, f.at + 1, 1, f.span);
        // Labels and edits are filed under the column name; showHeader and LookAsContract find
        // them by it.
        m_headerLabels[QLatin1String(f.column)] = label;
        m_header[QLatin1String(f.column)] = edit;
    }
    // Only the columns with edits stretch, in the ratio 1 : 2 : 1, so the author gets half of the
    // spare width.
    header->setColumnStretch(1, 1);
    header->setColumnStretch(3, 2);
    header->setColumnStretch(5, 1);
    layout->addLayout(header);

    createToolbars();
    layout->addWidget(tlbMainProject);
    layout->addWidget(tlbMainContract);
    fpgcMain = new QTabWidget(this);
    fpgcMain->setObjectName(u"fpgcMain"_s);
    fpgcMain->setDocumentMode(true);
    layout->addWidget(fpgcMain, 1);

    // Fills the data sets that the rights, the title and the header below are read from.
    m_dmData->initModule();
    ComputeRights();
    const platform::DataSet& project = *m_dmData->mdProject;
    const platform::DataSet& version = *m_dmData->mdVersion;
    // Project number "123" in version 2 gives "Karta projektu [123-2]". Without rows the number
    // stays empty and the version is 0, giving "Karta projektu [-0]".
    setWindowTitle(DesignCaption + u" ["_s
        + (listHasRow(&project) ? project.value(u"PROJECT_ID"_s).toString().trimmed() : QString()) + u"-"_s
        + QString::number(listHasRow(&version) ? version.value(u"VERSION"_s).toLongLong() : 0) + u"]"_s);
    showHeader();
    // Every card starts with the project toolbar; LookAsContract swaps the two afterwards.
    tlbMainProject->show();
    tlbMainContract->hide();

    // The card's own look comes after it is built: the detail tab reads the project's category.
    TProjectDetailForm* const view
        = addTab(u"TfrmProjectView"_s, listHasRow(&project) && project.value(u"ID_CAT"_s).toLongLong() == 2);
    // Renewing is offered only on a card opened on an archived project; the tab keeps it
    // while the user may edit the project.
    if (auto* detail = qobject_cast<TfrmProjectView*>(view)) {
        // Set after addTab has passed the rights, and followed by UpdateControls so that the tab
        // evaluates the new setting together with them.
        detail->setRenewEnabled(listHasRow(&project) && project.value(u"STATE"_s).toString() == u"N"_s);
        detail->UpdateControls();
    }
}

TfrmProjectList::~TfrmProjectList() = default;

void TfrmProjectList::createToolbars()
{
    // Eighteen tabs do not go into one row of a small screen: the buttons wrap.
    tlbMainProject = new platform::widgets::FlowToolBar(this);
    tlbMainProject->setObjectName(u"tlbMainProject"_s);
    tlbMainContract = new platform::widgets::FlowToolBar(this);
    tlbMainContract->setObjectName(u"tlbMainContract"_s);
    const auto& catalog = TWindowCatalog::instance().projectTabs;
    // One action per table row, owned by the card and placed on exactly one of the two toolbars.
    for (const TabButton& button : tabButtons()) {
        auto* const act = new QAction(QString::fromUtf8(button.caption), this);
        act->setObjectName(QLatin1String(button.action));
        act->setToolTip(QString::fromUtf8(button.hint));
        act->setStatusTip(QString::fromUtf8(button.hint));
        // The reference to the button stays valid after the loop because it points into the static
        // table.
        connect(act, &QAction::triggered, this, [this, &button] { openTab(button); });
        (button.project ? tlbMainProject : tlbMainContract)->addAction(act);
        // A kind of tab that no subsystem offers yet has no button.
        act->setVisible(catalog.count(QLatin1String(button.kind)) > 0);
        // Both toolbars share this map, so action names must be unique across them; a repeated
        // name would replace the earlier entry.
        m_actions[act->objectName()] = act;
    }
}

QAction* TfrmProjectList::action(const QString& name) const
{
    const auto it = m_actions.find(name);
    return it == m_actions.end() ? nullptr : it->second;
}

// Recognises a tab by the property that addTab sets on it, not by its class or caption. Returns
// null when no such tab is open or when the tab widget does not exist yet.
TProjectDetailForm* TfrmProjectList::tab(const QString& kind) const
{
    TProjectDetailForm* found = nullptr;
    for (int i = 0; fpgcMain && i < fpgcMain->count(); ++i) {
        auto* const form = qobject_cast<TProjectDetailForm*>(fpgcMain->widget(i));
        if (form && form->property("kormidTabKind").toString() == kind)
            found = form; // the last one wins
    }
    return found;
}

// A second click brings the open tab to the front instead of creating another. Since the search
// goes by kind, a button of either toolbar finds a tab that the other one opened.
void TfrmProjectList::openTab(const TabButton& button)
{
    // The hourglass while the tab is being opened.
    const platform::WaitCursor wait(platform::ScreenCursor::Shape::Wait);
    const QString kind = QLatin1String(button.kind);
    if (TProjectDetailForm* open = tab(kind))
        fpgcMain->setCurrentWidget(open);
    else
        addTab(kind, button.contractLook && _bContractType);
}

// An unknown kind returns null before anything is created.
TProjectDetailForm* TfrmProjectList::addTab(const QString& kind, bool contractLook)
{
    const auto& catalog = TWindowCatalog::instance().projectTabs;
    const auto create = catalog.find(kind);
    if (create == catalog.end())
        return nullptr;
    // The factory gets the tab widget as the parent together with the card's own project and
    // version keys.
    TProjectDetailForm* const form = create->second(fpgcMain, IDProject(), IDVersion());
    // Without this mark tab() would not find the form, and every click would open another copy.
    form->setProperty("kormidTabKind", kind);
    // The method is called by name, so the card needs no knowledge of the form's class. It must
    // run before the page is added, because the page takes its caption from the window title and
    // the look may change that title.
    if (contractLook)
        QMetaObject::invokeMethod(form, "LookAsContract", Qt::DirectConnection);
    PassRights(*form);
    fpgcMain->addTab(form, form->windowTitle());
    fpgcMain->setCurrentWidget(form);
    return form;
}

// Collects the facts from the loaded data sets, leaves the decision to projectCardRights and
// stores the outcome on the card itself. Handing it to the tabs is the separate step PassRights.
void TfrmProjectList::ComputeRights()
{
    const platform::DataSet& project = *m_dmData->mdProject;
    const platform::DataSet& version = *m_dmData->mdVersion;
    TProjectCardFacts facts;
    facts.projectLoaded = listHasRow(&project);
    facts.versionLoaded = listHasRow(&version);
    // Values are read only when a row is there; otherwise the facts keep their initial values and
    // the loaded flag tells the calculation so.
    if (facts.projectLoaded) {
        facts.activeVersion = project.value(u"ACTIVE_VERSION"_s).toLongLong();
        facts.projectState = project.value(u"STATE"_s).toString();
        facts.idPub = project.value(u"ID_PUB"_s).toLongLong();
        facts.projectCreator = project.value(u"CREATE_ID_AUTH"_s).toLongLong();
    }
    if (facts.versionLoaded) {
        facts.version = version.value(u"VERSION"_s).toLongLong();
        facts.versionState = version.value(u"STATE"_s).toString();
        facts.versionCreator = version.value(u"CREATE_ID_AUTH"_s).toLongLong();
        facts.manager = version.value(u"ID_MANAGER"_s).toLongLong();
        facts.idState = version.value(u"ID_STATE"_s).toLongLong();
        facts.idType = version.value(u"ID_TYPE"_s).toLongLong();
    }
    // Every team row counts, whatever its state, unlike the editors below.
    facts.teamRows = m_dmData->mdTeam->recordCount();
    const platform::DataSet& editors = *m_dmData->mdEditor;
    // Removed editors stay in the table with state "N" and are left out. Rows in states A, N and A
    // therefore count as 2.
    for (int row = 0; row < editors.recordCount(); ++row)
        if (editors.value(row, u"STATE"_s).toString() != u"N"_s)
            ++facts.editorRows;
    facts.identity = m_app.Identity();
    facts.hasRights = [this](const QString& code) { return m_app.hasRights(code); };
    const ProjectRights r = projectCardRights(facts);
    using F = ProjectFlag;
    setEditable(r.flag(F::Editable));
    setDeMinimsEnable(r.flag(F::DeMinimsEnable));
    setCanEditProject(r.flag(F::CanEditProject));
    setProjectState(r.state);
    setProjectType(r.type);
    for (F which : PassedFlags)
        setFlag(which, r.flag(which));
    // Set apart from the loop because this flag is not in PassedFlags; it governs the economy
    // buttons of the card.
    setCanViewProjectEconomy(r.flag(F::CanViewProjectEconomy));
    // The same properties are later copied to the tabs, and a card without a project row clears
    // them.
    setProjectID(facts.projectLoaded ? project.value(u"PROJECT_ID"_s).toString() : QString());
    setProjectName(facts.projectLoaded ? project.value(u"NAME"_s).toString() : QString());
}

// Copies what ComputeRights has stored, so that must have run before. A tab receives the rights
// when it is added and again after each reload; a new property has to be added both here and
// there.
void TfrmProjectList::PassRights(TProjectDetailForm& form) const
{
    form.setEditable(Editable());
    form.setDeMinimsEnable(DeMinimsEnable());
    form.setCanEditProject(CanEditProject());
    form.setProjectState(ProjectState());
    form.setProjectType(ProjectType());
    for (ProjectFlag which : PassedFlags)
        form.setFlag(which, flag(which));
    form.setProjectID(ProjectID());
    form.setProjectName(ProjectName());
}

// Fills the header from the current project row, and clears the edits when there is none.
void TfrmProjectList::showHeader()
{
    const platform::DataSet& project = *m_dmData->mdProject;
    for (const auto& [column, edit] : m_header) {
        if (!listHasRow(&project)) {
            edit->clear();
            continue;
        }
        // recNo counts from 1 while displayText takes a row index from 0, hence the subtraction.
        edit->setText(project.displayText(project.recNo() - 1, project.columnIndex(column)));
        // Moves a name longer than its edit back to the beginning, so its first words are the ones
        // seen. The minimum width below is measured from the text just set and has to come after
        // it.
        edit->setCursorPosition(0);
        // The number, the author and the time stay whole; the name takes what is left.
        if (column != u"NAME"_s)
            edit->setMinimumWidth(headerFieldWidth(*edit));
    }
}

// The rights depend on the loaded data, and the tabs on the rights, so these steps cannot change
// places.
void TfrmProjectList::ReloadData()
{
    platform::widgets::paintNow(this);
    m_dmData->loadData();
    ComputeRights();
    showHeader();
    for (int i = 0; i < fpgcMain->count(); ++i) {
        if (auto* form = qobject_cast<TProjectDetailForm*>(fpgcMain->widget(i))) {
            // The tab reloads its own data first and then receives the newly computed rights,
            // which replace those it held from before.
            form->ReloadData();
            PassRights(*form);
        }
    }
}

void TfrmProjectList::UpdateControls()
{
    // The rights setters run this while the card is still being built.
    // Both economy buttons follow the right on every pass: a reload may take it away.
    for (const QString& name : { u"actProjectEconomy"_s, u"actProjectEcoAll"_s }) {
        // The lookup gives null while the toolbars are not built yet, and the button is then
        // skipped.
        if (QAction* economy = action(name))
            economy->setEnabled(CanViewProjectEconomy());
    }
    // The test for a null tab widget covers calls that come before the constructor has created it.
    for (int i = 0; fpgcMain && i < fpgcMain->count(); ++i) {
        try {
            // A page that is not a TProjectDetailForm is passed over.
            if (auto* form = qobject_cast<TProjectDetailForm*>(fpgcMain->widget(i)))
                form->UpdateControls();
        } catch (...) {
            // One tab that fails to re-evaluate must not keep the next from it.
            m_app.AddToLogCaught(this, u"UpdateControls"_s);
        }
    }
}

// Turns the finished card into a contract card. It needs the toolbars and the header labels, so it
// may run only after the constructor.
void TfrmProjectList::LookAsContract()
{
    // Replaces the whole title, including the number and version in brackets.
    setWindowTitle(ContractCaption);
    tlbMainProject->hide();
    tlbMainContract->show();
    // The keys must be those the constructor used; for an unknown key the map would insert a null
    // label and the call would go through it.
    m_headerLabels[u"PROJECT_ID"_s]->setText(u"ID Smlouvy"_s);
    m_headerLabels[u"NAME"_s]->setText(u"Název smlouvy"_s);
    // From here on, openTab gives the contract look to new tabs whose button asks for it. Tabs
    // already open are not changed.
    _bContractType = true;
}
