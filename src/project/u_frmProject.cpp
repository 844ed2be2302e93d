/*
 * Builds the project window: two register lists, projects and contracts, and two report sheets,
 * financing and running costs, each page with its own filter strip. Controls and trees write into
 * a filter record of the data module; a command then sends that record and reloads the list or
 * builds the report. Panels and bindings are kept in lists indexed by tab, so the pages have to be
 * built in tab order. What is enabled is worked out in one place: the pages register small
 * functions in m_enablers, and UpdateControls runs them after changes. Cards are opened by signals
 * of the session rather than by the window itself.
 */
#include "project/u_frmProject.h"

#include "addressbook/u_frmExtOrganization.h"
#include "addressbook/u_frmOrganization.h"
#include "app/u_dmAppSession.h"
#include "lists/u_DictionaryWindows.h"
#include "lists/u_dmDictionary.h"
#include "lists/u_frmXLSReport.h"
#include "platform/DataSet.h"
#include "platform/MemoryReuse.h"
#include "platform/ScreenCursor.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/DecimalSpinBox.h"
#include "platform/widgets/PaintNow.h"
#include "platform/widgets/SheetView.h"
#include "project/u_ProjectBudgReport.h"
#include "project/u_ProjectCostReport.h"
#include "project/u_dlgProject.h"
#include "project/u_dmProject.h"
#include "project/u_frmProjectAudit.h"
#include "projectinfo/u_frmXLSRepDemini.h"
#include "toolkit/u_FilterBinding.h"
#include "toolkit/u_FilterPanel.h"
#include "toolkit/u_RegisterErrors.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_TreeList.h"
#include "toolkit/u_dmRegister.h"
#include "toolkit/u_frmRegister.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

using namespace Qt::StringLiterals;
using registers::Command;
using registers::RightsContext;

namespace {

// The values serve as page indexes and as indexes into m_panels and m_bindings, so their order has
// to match the order in which the constructor builds the pages. TabContract, for example, is 3 and
// stands for the fourth page added.
enum Tab { TabProject, TabBudg, TabCost, TabContract };

constexpr int GridHeight = 187;

// One picker is shared by all windows of this class and outlives each of them. It is empty until
// setPersonPicker is called, which is why pickPerson tests it before the call.
TfrmProject::PersonPicker& personPicker()
{
    static TfrmProject::PersonPicker picker;
    return picker;
}

// A grid of the window that its data module fills: whole-row, read-only.
platform::DataGrid* grid(QWidget* parent, const QString& objectName, platform::DataSet* table)
{
    auto* const g = new platform::DataGrid(parent);
    g->setObjectName(objectName);
    g->setDataSet(table);
    g->restoreLayout(u"frmProject"_s);
    return g;
}

// Takes a null table as one without rows, so the filter strips that have no organisation list can
// use the same checks.
bool hasRow(const platform::DataSet* table)
{
    return table && !table->isEmpty();
}

// Organisation rows hang below the parent value 0, whereas the code trees use the text "null" for
// their roots. A tree given the wrong shape would look for its roots under a parent that its rows
// do not have.
registers::TreeShape organisationShape()
{
    registers::TreeShape shape;
    shape.text = u"BUSSINESS_NAME"_s;
    shape.rootParent = 0;
    return shape;
}

// A node of a financial-source tree chosen into a filter record.
void setSourceNode(platform::DataSet& record, const platform::DataSet& tree, int row)
{
    // The three fields are written within one edit and post, so the record is posted with the
    // number, level and type of the same node. The table's ID column goes into SRC_TYPE, while
    // ID_SRC takes ID_FIELD; the two are easy to swap by mistake.
    record.edit();
    record.setValue(u"ID_SRC"_s, tree.value(row, u"ID_FIELD"_s).toLongLong());
    record.setValue(u"SRC_LEVEL"_s, tree.value(row, u"TREE_LEVEL"_s).toLongLong());
    record.setValue(u"SRC_TYPE"_s, tree.value(row, u"ID"_s).toString());
    record.post();
}

registers::TreeShape codeTreeShape()
{
    registers::TreeShape shape;
    shape.rootParent = u"null"_s;
    // The children are left unsorted here, unlike in the organisation shape, which keeps the
    // default.
    shape.sortChildren = false;
    return shape;
}

} // namespace

TfrmProject::TfrmProject(TdmAppSession& app, QWidget* owner)
    : QWidget(owner)
    , m_app(app)
    , m_dmData(new TdmProject(app, this))
    , m_budgReport(std::make_unique<TProjectBudgReport>(
          m_asgBudg, [&app](const QString& key) { return app.getMess(key); }))
    , m_costReport(std::make_unique<TProjectCostReport>(m_asgCost))
    , m_pages(new QTabWidget(this))
{
    setObjectName(u"frmProject"_s);
    setWindowTitle(u"Seznam projektů"_s);
    // Closing the window deletes it, so it has to be created with new, and no pointer to it may be
    // used once it has been closed.
    setAttribute(Qt::WA_DeleteOnClose);
    m_pages->setObjectName(u"pcProject"_s);
    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    // The data module is initialised before any page is built, because the pages bind their
    // controls to its filter records and take their list declarations from it.
    m_dmData->initModule();
    // The calls have to stay in this order: each page appends its panel and binding to the shared
    // lists, and the Tab values are used to find them again.
    m_pages->addTab(projectTab(), u"Projekty"_s);
    m_pages->addTab(budgTab(), u"Financování"_s);
    m_pages->addTab(costTab(), u"Provozní náklady"_s);
    m_pages->addTab(contractTab(), u"Smlouvy se závazky"_s);
    m_pages->widget(TabProject)->setObjectName(u"tsProject"_s);
    m_pages->widget(TabBudg)->setObjectName(u"tsBudg"_s);
    m_pages->widget(TabCost)->setObjectName(u"tsCost"_s);
    m_pages->widget(TabContract)->setObjectName(u"tsContract"_s);
    // The contract page is built for every user and only its tab is hidden. The indexes therefore
    // stay the same, and m_contractView exists for code such as closeEvent that uses it without a
    // test.
    m_pages->setTabVisible(
        TabContract, m_app.hasRights(u"Role_Contract_View"_s) || m_app.hasRights(u"Role_Project_Admin"_s));
    // Done before the handler below is connected, so that choosing the start page does not run it.
    m_pages->setCurrentIndex(TabProject);
    // The contract list loads on its first visit, at its current row.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == TabContract)
            m_contractView->ReloadData();
        // The version actions depend on whether their grid is visible, and that changes with the
        // page, so a change of tab has to re-evaluate the controls.
        UpdateControls();
    });

    // The first entry of m_projectTrees is the organisation tree, by the order set at the end of
    // projectTab. Without the dictionary, or with an empty organisation list, there is no node to
    // show.
    if (dmDictionary && !dmDictionary->mdOrganization->isEmpty() && !m_projectTrees.isEmpty())
        m_projectTrees.first()->showId(dmDictionary->mdOrganization->value(0, u"ID"_s));
    m_projectView->open();
    UpdateControls();
}

// The body runs before the members are destroyed, and the report sheets are members. A call here
// that acted at once would come too early for the memory they still hold.
TfrmProject::~TfrmProject()
{
    // Its report grids and their answers may have held a few hundred megabytes.
    platform::giveFreedMemoryBackSoon();
}

TFilterPanel* TfrmProject::filterPanel(int tab) const
{
    // An index outside the list gives a null pointer instead of an assertion, since value()
    // returns a default for it.
    return m_panels.value(tab);
}

TFilterBinding* TfrmProject::binding(int tab) const
{
    return m_bindings.value(tab);
}

void TfrmProject::setPersonPicker(PersonPicker picker)
{
    // The new picker replaces the previous one for windows that are already open as well.
    personPicker() = std::move(picker);
}

void TfrmProject::onNode(TTreeList* tree, platform::DataSet* table, std::function<void(int row)> chosen)
{
    // A node chosen in a code tree writes its row's fields into the filter record.
    connect(tree, &TTreeList::currentNodeChanged, this, [this, tree, table, chosen] {
        // currentNode() is negative when nothing is chosen. Such a change is ignored here, so
        // clearing one of these trees does not touch the filter record; the reset functions put
        // its fields back through the data module.
        const int node = tree->currentNode();
        if (node < 0 || !table)
            return;
        // A node's index in the tree is not its row in the table. Each node carries the row it
        // came from, and that row is what the callback gets.
        chosen(tree->rows().nodes()[size_t(node)].row);
        UpdateControls();
    });
}

TTreeList* TfrmProject::tree(
    QWidget* page, const QString& objectName, platform::DataSet* table, bool organisations)
{
    auto* const t = new TTreeList(page);
    t->setObjectName(objectName);
    // Without a dictionary there is no table, and the tree is still created, only empty, so the
    // callers can lay it out and connect it in the same way.
    if (table)
        t->setRows(*table, organisations ? organisationShape() : codeTreeShape());
    return t;
}

// Each control is named by its kind, the prefix and the column, so the prefix "List" with the
// column NAME gives edtListNAME. The binding gets the bare column, which is why the same code
// serves several filter records. The contract variant has fields of its own and returns before the
// project ones are added.
void TfrmProject::addSearchControls(
    QFormLayout* form, TFilterBinding* b, const QString& prefix, bool contract)
{
    // The strip is narrow: a field whose label leaves it no room goes under its label.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    auto edit = [&](const QString& column, const QString& label, int limit) {
        auto* const e = new QLineEdit;
        e->setObjectName(u"edt"_s + prefix + column);
        e->setMaxLength(limit);
        b->text(e, column);
        form->addRow(label, e);
    };
    auto combo
        = [&](const QString& column, const QString& label, platform::DataSet* const TdmDictionary::*table) {
              auto* const c = new QComboBox;
              c->setObjectName(u"cmb"_s + prefix + column);
              // The list is passed as a pointer to a member and applied only here, once
              // dmDictionary is known to exist. Passing the table itself would make every call
              // read through a pointer that may be null.
              b->lookup(c, column, dmDictionary ? dmDictionary->*table : nullptr);
              form->addRow(label, c);
          };
    auto dateEdit = [&](const QString& column, const QString& label) {
        auto* const d = new platform::widgets::DateEdit;
        d->setObjectName(u"dte"_s + prefix + column);
        b->date(d, column);
        form->addRow(label, d);
    };
    if (contract) {
        edit(u"PROJECT_ID"_s, u"ID smlouvy"_s, 64);
        edit(u"CONTRACT_NUM"_s, u"Číslo smlouvy"_s, 100);
        edit(u"NAME"_s, u"Název smlouvy"_s, 50);
        auto* const active = new QCheckBox(u"Aktivní záznamy"_s);
        active->setObjectName(u"chb"_s + prefix + u"STATE"_s);
        b->check(active, u"STATE"_s);
        form->addRow(u"Typ záznamů"_s, active);
        dateEdit(u"START_DATE_FROM"_s, u"Datum uzavření smlouvy - OD"_s);
        dateEdit(u"START_DATE_TO"_s, u"Datum uzavření smlouvy - DO"_s);
        return;
    }
    // As wide as the list's own project number, so that a whole number can be typed.
    edit(u"PROJECT_ID"_s, u"ID projektu"_s, 64);
    edit(u"NAME"_s, u"Název projektu"_s, prefix == u"Budg"_s ? 200 : 50);
    combo(u"ID_TYPE"_s, u"Typ projektu"_s, &TdmDictionary::mdProjectTypes);
    combo(u"ID_STATE"_s, u"Stav projektu"_s, &TdmDictionary::mdProjectStates);
    combo(u"ID_PUB"_s, u"Veřejná podpora"_s, &TdmDictionary::mdProjectPub);
    combo(u"ID_TENAB"_s, u"Udržitelnost"_s, &TdmDictionary::mdProjectTenab);
    combo(u"ID_RATIO"_s, u"Podíl"_s, &TdmDictionary::mdProjectRatio);
    combo(u"ID_IPR"_s, u"IPR"_s, &TdmDictionary::mdProjectIPR);
    dateEdit(u"START_DATE_FROM"_s, u"Začátek projektu - OD"_s);
    dateEdit(u"START_DATE_TO"_s, u"Začátek projektu - DO"_s);
    dateEdit(u"STOP_DATE_FROM"_s, u"Konec projektu - OD"_s);
    dateEdit(u"STOP_DATE_TO"_s, u"Konec projektu - DO"_s);
}

// Builds the organisation filter, which works in one of two ways: a single organisation in
// ID_SUBJ_YES, or a list of units in its own table. The enablers registered below keep the two
// apart, since each button is disabled while the other way is in use. The role check boxes are
// handed back through roleControls, so that organisationBox can enable them together with its own
// combo box.
QWidget* TfrmProject::organisationEdit(TFilterBinding* b, platform::DataSet* units, const QString& prefix,
    bool withList, QList<QWidget*>& roleControls)
{
    platform::DataSet& record = b->record();
    auto* const box = new QWidget;
    auto* const v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    auto* const row = new QHBoxLayout;
    auto* const edit = new QLineEdit;
    edit->setObjectName(u"edt"_s + prefix + u"BUSSINESS_NAME"_s);
    edit->setReadOnly(true);
    auto* const pick = new QToolButton;
    pick->setObjectName(u"btn"_s + prefix + u"PickSubj"_s);
    pick->setText(u"…"_s);
    pick->setToolTip(u"Vybrat organizaci"_s);
    row->addWidget(edit, 1);
    row->addWidget(pick);
    QToolButton* add = nullptr;
    if (withList) {
        add = new QToolButton;
        add->setObjectName(u"btn"_s + prefix + u"AddSubj"_s);
        add->setText(u"+"_s);
        add->setToolTip(u"Vložit do seznamu organizačních složek"_s);
        row->addWidget(add);
    }
    v->addLayout(row);
    // The name field is read-only and not bound as an input, so its text is copied from the
    // record: by the binding through display(), on its changed signal, and directly after a click.
    // The record is captured by reference and has to outlive the controls.
    auto showName = [edit, &record] { edit->setText(record.value(u"BUSSINESS_NAME"_s).toString()); };
    b->display(edit, showName);
    connect(b, &TFilterBinding::changed, edit, showName);
    // The button is a toggle. With ID_SUBJ_YES at 42 a click resets it to 0 and the name to a
    // blank without asking; the next click finds 0 and opens the picker. A cancelled pick leaves
    // the record as it was.
    connect(pick, &QToolButton::clicked, this, [this, &record, showName] {
        if (record.value(u"ID_SUBJ_YES"_s).toLongLong() >= 1) {
            record.edit();
            record.setValue(u"ID_SUBJ_YES"_s, 0);
            record.setValue(u"BUSSINESS_NAME"_s, u" "_s);
            record.post();
        } else if (const auto chosen = TfrmOrganization::pick(m_app, this, false)) {
            record.edit();
            record.setValue(u"ID_SUBJ_YES"_s, chosen->ID);
            record.setValue(u"BUSSINESS_NAME"_s, chosen->BussinessName);
            record.post();
        }
        showName();
        UpdateControls();
    });
    // With rows in the unit list the single choice is locked. Where the page has no list, units is
    // null, hasRow answers false and the button stays enabled.
    m_enablers << [pick, units] { pick->setEnabled(!hasRow(units)); };
    if (withList) {
        // A cancelled pick adds nothing, and neither does an organisation already in the list:
        // findRow has to answer below 0 before a row is appended, which keeps ID_SUBJ unique in
        // the table.
        connect(add, &QToolButton::clicked, this, [this, units] {
            // Any active node below a root may go into the list.
            if (const auto chosen = TfrmOrganization::pick(m_app, this, true);
                chosen && units->findRow(u"ID_SUBJ"_s, { chosen->ID }) < 0)
                units->appendRecord(
                    { { u"ID_SUBJ"_s, chosen->ID }, { u"BUSSINESS_NAME"_s, chosen->BussinessName } });
            UpdateControls();
        });
        // The other half of the exclusion: as long as a single organisation is set, no unit can be
        // added.
        m_enablers << [add, &record] { add->setEnabled(record.value(u"ID_SUBJ_YES"_s).toLongLong() <= 0); };
        // Only pages with a unit list get here, so the last branch of the name choice stands for
        // the contract page.
        v->addWidget(chosenList(u"dbg"_s + prefix + u"SubjList"_s, units,
            prefix == u"List"_s       ? u"actProjectListDelSubj"_s
                : prefix == u"Budg"_s ? u"actProjectBudgDelSubj"_s
                                      : u"actContractListDelSubj"_s,
            u"Odebrat organizační složku"_s, u"Odebrat organizační složku ze seznamu"_s));
    }
    const bool contract = prefix == u"Contract"_s;
    auto* const checks = new QHBoxLayout;
    auto role = [&](const QString& column, const QString& caption) {
        auto* const c = new QCheckBox(caption);
        c->setObjectName(u"chb"_s + prefix + column);
        b->check(c, column);
        checks->addWidget(c);
        roleControls << c;
    };
    if (contract) {
        role(u"ID_SUBJ_MANAGER_YES"_s, u"Vedoucí odboru"_s);
        role(u"ID_SUBJ_OWNER_YES"_s, u"Zodpovědná osoba"_s);
    } else {
        role(u"ID_SUBJ_OWNER_YES"_s, u"Předkladatel"_s);
        role(u"ID_SUBJ_CARRIER_YES"_s, u"Nositel"_s);
        role(u"ID_SUBJ_MANAGER_YES"_s, u"Manažer"_s);
    }
    v->addLayout(checks);
    return box;
}

// The position of a caption in items becomes its button's id, and the binding ties the group to
// PERSONAL. The order of the captions is therefore part of the filter's meaning: "Manažer
// projektu" is 3 in the project list, and "Vedoucí odboru" is 2 in the contract list. Inserting or
// moving a caption shifts the ids after it.
void TfrmProject::relationGroup(QVBoxLayout* layout, TFilterBinding* b, const QString& prefix,
    const QString& caption, const QStringList& items)
{
    auto* const relation = new QGroupBox(caption);
    auto* const relationLayout = new QVBoxLayout(relation);
    auto* const group = new QButtonGroup(relation);
    group->setObjectName(u"rg%1PERSONAL"_s.arg(prefix));
    int id = 0;
    for (const QString& item : items) {
        auto* const r = new QRadioButton(item);
        r->setObjectName(u"rb%1PERSONAL%2"_s.arg(prefix).arg(id));
        group->addButton(r, id++);
        relationLayout->addWidget(r);
    }
    b->radio(group, u"PERSONAL"_s);
    layout->addWidget(relation);
}

// A null units table leaves out the unit list, an empty caption leaves out the surrounding group
// box, and an empty andCaption leaves out the combo box for all or any positions. The running-cost
// page uses all three and gets only the organisation field with its roles.
void TfrmProject::organisationBox(QVBoxLayout* layout, TFilterBinding* b, platform::DataSet* units,
    const QString& prefix, const QString& caption, const QString& andCaption)
{
    QList<QWidget*> roles;
    QWidget* const edit = organisationEdit(b, units, prefix, units != nullptr, roles);
    if (caption.isEmpty()) {
        layout->addWidget(edit);
    } else {
        auto* const box = new QGroupBox(caption);
        (new QVBoxLayout(box))->addWidget(edit);
        layout->addWidget(box);
    }
    if (!andCaption.isEmpty()) {
        auto* const andBox = new QGroupBox(andCaption);
        auto* const andCombo = new QComboBox;
        andCombo->setObjectName(u"cmb%1ID_SUBJ_YES_AND"_s.arg(prefix));
        andCombo->addItem(u"Ve všech pozicích"_s, u"A"_s);
        andCombo->addItem(u"Alespoň v jedné pozici"_s, u"N"_s);
        b->choice(andCombo, u"ID_SUBJ_YES_AND"_s);
        (new QVBoxLayout(andBox))->addWidget(andCombo);
        layout->addWidget(andBox);
        roles << andCombo;
    }
    layout->addStretch();
    // The roles count only for a chosen organisation or a unit list.
    m_enablers << [&record = b->record(), units, roles] {
        // The combo box was added to roles above, so it follows the same condition as the check
        // boxes. With no unit list on the page, only the single organisation counts.
        const bool on = record.value(u"ID_SUBJ_YES"_s).toLongLong() > 0 || hasRow(units);
        for (QWidget* w : roles)
            w->setEnabled(on);
    };
}

QWidget* TfrmProject::projectTab()
{
    registers::Declaration& d = m_dmData->projectList();
    // d refers to the data module's own declaration. It has to be complete before the register
    // view is created from it further down, as the commands, toolbar and popup are tied together
    // by the action names.
    d.commands = {
        { u"actProjectListFiltrSet"_s, u"Nastavit filtr"_s, u"Nastavit filtr projektů"_s, {},
            [this](TRegisterView&) { projectFiltrSet(); }, false },
        { u"actProjectListFiltrReset"_s, u"Vymazat filtr"_s, u"Nastavit hodnoty filtru na původní hodnoty"_s,
            {}, [this](TRegisterView&) { projectFiltrReset(); }, false },
        { u"actProjectNew"_s, u"Nový projekt"_s, u"Založit nový projekt"_s,
            [](const RightsContext& c) {
                return c.hasRights(u"Role_Project_Init_New"_s) || c.hasRights(u"Role_Project_Admin"_s);
            },
            [this](TRegisterView& view) { newProject(view, false); }, false },
        { u"actProjectOpen"_s, u"Otevřít projekt"_s, u"Otevřít aktuální verzi projektu"_s,
            [](const RightsContext& c) { return c.hasRow; },
            [](TRegisterView& view) {
                // The handler works only with the view it is given, so it needs no capture. The
                // last argument tells the kind of card: false here for a project, true in the
                // contract list.
                const platform::DataSet& row = *view.dmData()->md();
                emit view.dmData()->app().changes().cardRequested(
                    row.value(u"ID"_s).toLongLong(), row.value(u"ID_VER"_s).toLongLong(), false);
            },
            false },
        { u"actProjectAudit"_s, u"Audit"_s, u"Přehled změn na projektu"_s,
            [](const RightsContext& c) { return c.hasRow; },
            [this](TRegisterView& view) { openAudit(*view.dmData()->md(), *view.dmData()->md()); }, false },
        { u"actReportDeminimis"_s, u"Sestava De minimis"_s, u"Sestava De minimis vybraných projektů"_s, {},
            [this](TRegisterView&) {
                // The report is a local object that runs to its end inside the command and is
                // destroyed when Execute returns.
                TfrmXLSRepDemini report(m_app, this);
                report.Execute();
            },
            false },
        { u"actProjectVer"_s, u"Verze projektu"_s, u"Zobrazit verze projektu"_s, {},
            [this](TRegisterView&) { showVersions(); }, false },
        { u"actProjectAction"_s, u"Akce verze projektu"_s, {},
            [this](const RightsContext&) {
                // The view asks before it is in place.
                return m_projectView && hasRow(m_projectView->dmData()->md())
                    && m_projectView->dmData()->md()->value(u"NUM_ACTIONS"_s).toLongLong() > 0;
            },
            [this](TRegisterView&) { showActions(); }, false },
    };
    d.toolbar = { u"actProjectListFiltrSet"_s, u"actProjectListFiltrReset"_s, u"|"_s, u"actProjectNew"_s,
        u"actProjectOpen"_s, u"actProjectRenew"_s, u"actProjectAudit"_s, u"|"_s, u"actProjectExport"_s,
        u"|"_s, u"actReportDeminimis"_s };
    d.popup = { u"actProjectNew"_s, u"actProjectOpen"_s, u"actProjectRenew"_s, u"actProjectAudit"_s, u"|"_s,
        u"actProjectVer"_s, u"actProjectAction"_s, u"|"_s, u"actProjectExport"_s };
    auto* const page = new QWidget;
    auto* const h = new QHBoxLayout(page);
    h->setContentsMargins(0, 0, 0, 0);
    auto* const panel = new TFilterPanel(u"pnlProjectFiltr"_s, 283, page);
    auto* const b = new TFilterBinding(*m_dmData->mdFiltrList, this);
    // filterPanel, binding and the filter commands look these up by tab value, so each page
    // appends exactly one panel and one binding.
    m_panels << panel;
    m_bindings << b;
    h->addWidget(panel);

    auto* const right = new QVBoxLayout;
    m_projectView = new TRegisterView(d, m_app, page, {});
    right->addWidget(m_projectView, 1);
    m_dbgProjectVer = grid(page, u"dbgProjectVer"_s, m_dmData->mdProjectVer);
    m_dbgProjectAction = grid(page, u"dbgProjectAction"_s, m_dmData->mdProjectAction);
    // Both grids start hidden and take no room until showVersions or showActions has loaded
    // something into them.
    for (platform::DataGrid* g : { m_dbgProjectVer, m_dbgProjectAction }) {
        g->setFixedHeight(GridHeight);
        g->hide();
        right->addWidget(g);
    }
    h->addLayout(right, 1);
    // The renew and export actions come from the view and not from the commands above, so each is
    // tested before it gets the project list's own wording.
    if (QAction* renew = m_projectView->action(registers::Renew)) {
        renew->setText(u"Obnovit projekt"_s);
        renew->setToolTip(u"Obnovit projekt z archivu"_s);
    }
    if (QAction* exp = m_projectView->action(registers::Export)) {
        exp->setText(u"Export"_s);
        exp->setToolTip(u"Export do XLS"_s);
    }

    // Versions: open and audit from its popup.
    auto* const verMenu = new QMenu(m_dbgProjectVer);
    auto* const verOpen = new QAction(u"Otevřít verzi projektu"_s, this);
    verOpen->setObjectName(u"actProjectVerOpen"_s);
    connect(verOpen, &QAction::triggered, this, [this] {
        if (hasRow(m_dmData->mdProjectVer))
            emit m_app.changes().cardRequested(m_dmData->mdProjectVer->value(u"ID"_s).toLongLong(),
                m_dmData->mdProjectVer->value(u"ID_VER"_s).toLongLong(), false);
    });
    auto* const verAudit = new QAction(u"Audit"_s, this);
    verAudit->setObjectName(u"actProjectVerAudit"_s);
    verAudit->setToolTip(u"Přehled změn na projektu"_s);
    connect(verAudit, &QAction::triggered, this,
        [this] { openAudit(*m_dmData->mdProjectVer, *m_dmData->mdProjectVer); });
    verMenu->addAction(verOpen);
    verMenu->addAction(verAudit);
    m_dbgProjectVer->setPopupMenu(verMenu);
    // isVisible is also false while another page is in front, so the version actions are enabled
    // only when the user can see the row they would act on.
    m_enablers << [this, verOpen, verAudit] {
        const bool on = m_dbgProjectVer->isVisible() && hasRow(m_dmData->mdProjectVer);
        verOpen->setEnabled(on);
        verAudit->setEnabled(on);
    };
    // A double click goes through the action, so it follows the same enabled state as the popup
    // entry and does nothing while that is off.
    connect(m_dbgProjectVer, &platform::DataGrid::rowDoubleClicked, this, [verOpen] {
        if (verOpen->isEnabled())
            verOpen->trigger();
    });
    // Every move in the list hides what belonged to the row before.
    platform::DataSet* const list = m_projectView->dmData()->md();
    // The rows are cleared as well as hidden, so neither grid can come back with the versions or
    // actions of another project.
    auto hideDetails = [this] {
        m_dmData->mdProjectVer->clear();
        m_dbgProjectVer->hide();
        m_dmData->mdProjectAction->clear();
        m_dbgProjectAction->hide();
    };
    connect(list, &platform::DataSet::afterScroll, this, hideDetails);
    connect(list, &platform::DataSet::reset, this, hideDetails);
    // Another version row closes the action grid as well, and the actions of the version popup are
    // re-evaluated for the new row.
    connect(m_dmData->mdProjectVer, &platform::DataSet::afterScroll, this, [this] {
        m_dmData->mdProjectAction->clear();
        m_dbgProjectAction->hide();
        UpdateControls();
    });
    connect(m_projectView->grid(), &platform::DataGrid::rowDoubleClicked, this,
        [this] { openOrCreate(m_projectView, u"actProjectOpen"_s, u"actProjectNew"_s); });

    // The filter panel.
    auto* const search = new QFormLayout(panel->addPanel(u"pnlListSearch"_s, u"Vyhledávání"_s));
    addSearchControls(search, b, u"List"_s, false);

    auto* const personal = new QVBoxLayout(panel->addPanel(u"pnlListPersonal"_s, u"Personální"_s));
    relationGroup(personal, b, u"List"_s, u"Vztah k projektu"_s,
        { u"Vše"_s, u"Předkladatel projektu"_s, u"Nositel projektu"_s, u"Manažer projektu"_s,
            u"Člen projektového týmu"_s, u"Zakladatel nebo editor projektu"_s });
    organisationBox(personal, b, m_dmData->mdProjectSubjList, u"List"_s, u"Vztah Organizace k projektu"_s,
        u"Vztah osoby organizace k projektu"_s);

    auto* const other = new QVBoxLayout(panel->addPanel(u"pnlListOther"_s, u"Ostatní"_s));
    auto* const kind = new QGroupBox(u"Typ záznamů"_s);
    auto* const active = new QCheckBox(u"Aktivní záznamy"_s);
    active->setObjectName(u"chbListSTATE"_s);
    b->check(active, u"STATE"_s);
    (new QVBoxLayout(kind))->addWidget(active);
    other->addWidget(kind);
    auto* const costs = new QGroupBox(u"Celkové náklady projektu"_s);
    auto* const costsLayout = new QVBoxLayout(costs);
    auto* const costGroup = new QButtonGroup(costs);
    costGroup->setObjectName(u"rgListID_COSTS"_s);
    // The button ids run from 0 in the order of the captions, so "Nefiltrovat" is 0 and the user's
    // own range is 5. The enabler below relies on that 5, so a caption added before the last one
    // would need a change there too.
    int id = 0;
    for (const QString& caption : { u"Nefiltrovat"_s, u"Od 0 do 2 mil."_s, u"Od 2 do 5 mil."_s,
             u"Od 5 do 10 mil."_s, u"Od 10 do 20 mil."_s, u"Uživatelský rozsah (mil.)"_s }) {
        auto* const r = new QRadioButton(caption);
        r->setObjectName(u"rbListID_COSTS%1"_s.arg(id));
        costGroup->addButton(r, id++);
        costsLayout->addWidget(r);
    }
    b->radio(costGroup, u"ID_COSTS"_s);
    auto* const bounds = new QFormLayout;
    QList<QDoubleSpinBox*> spins;
    for (const auto& [column, caption] :
        { std::pair { u"COSTS_MIN"_s, u"Od"_s }, std::pair { u"COSTS_MAX"_s, u"Do"_s } }) {
        auto* const spin = new platform::widgets::DecimalSpinBox;
        spin->setObjectName(u"speList"_s + column);
        spin->setRange(0, 1'000'000);
        // Three decimals let bounds in millions go down to thousands: 2.5 stands for 2 500 000,
        // and 0.001 for 1 000.
        spin->setDecimals(3);
        b->number(spin, column);
        bounds->addRow(caption, spin);
        spins << spin;
    }
    costsLayout->addLayout(bounds);
    other->addWidget(costs);
    other->addStretch();
    m_enablers << [this, spins] {
        // The bounds can be edited only with the user range chosen, which is the sixth button and
        // so id 5. With a fixed range they are merely disabled; the code here does not clear their
        // values.
        const bool user = m_dmData->mdFiltrList->value(u"ID_COSTS"_s).toLongLong() == 5;
        for (QDoubleSpinBox* s : spins)
            s->setEnabled(user);
    };

    auto* const investor = new QVBoxLayout(panel->addPanel(u"pnlListInvestor"_s, u"Investor"_s));
    investor->addWidget(new QLabel(u"Organizační struktura"_s));
    TTreeList* const orgTree = organisationTree(panel, u"tvListOrganization"_s,
        dmDictionary ? dmDictionary->mdOrganizationProjectList : nullptr, *m_dmData->mdFiltrList);
    investor->addWidget(orgTree);

    auto* const plan = new QVBoxLayout(panel->addPanel(u"pnlListPlan"_s, u"Strategický plán"_s));
    platform::DataSet* const planTable = dmDictionary ? dmDictionary->mdStrategicPlanTree : nullptr;
    TTreeList* const planTree = tree(panel, u"tvListPlan"_s, planTable, false);
    plan->addWidget(planTree);
    // The callback uses planTable without a test because onNode returns before calling it when the
    // table is null.
    onNode(planTree, planTable, [this, planTable](int row) {
        m_dmData->mdFiltrList->edit();
        m_dmData->mdFiltrList->setValue(u"ID_PLAN"_s, planTable->value(row, u"ID_FIELD"_s).toLongLong());
        m_dmData->mdFiltrList->setValue(u"PLAN_LEVEL"_s, planTable->value(row, u"TREE_LEVEL"_s).toLongLong());
        m_dmData->mdFiltrList->post();
    });

    platform::DataSet* const srcTable
        = dmDictionary ? dmDictionary->mdFinancialDonatorTreeProjectList : nullptr;
    // sourcePanel hands back its layout through this variable. The project page adds nothing more
    // to it; the budget page puts its section list there.
    QVBoxLayout* sources = nullptr;
    TTreeList* const srcTree = sourcePanel(panel, b, u"List"_s, u"Zdroje"_s, srcTable, sources);
    onNode(srcTree, srcTable,
        [this, srcTable](int row) { setSourceNode(*m_dmData->mdFiltrList, *srcTable, row); });
    // The organisation tree has to stay first, since the constructor shows the first organisation
    // in it. projectFiltrReset clears the selection in all three.
    m_projectTrees = { orgTree, planTree, srcTree };
    connect(b, &TFilterBinding::changed, this, &TfrmProject::UpdateControls);
    return page;
}

// The action becomes a child of the window and gets its object name, which is how reportTab finds
// it for the toolbar. A report page therefore has to create its commands before it calls
// reportTab. The controls are re-evaluated after each run, since a built report makes its export
// available.
QAction* TfrmProject::addCommand(
    const QString& name, const QString& caption, const QString& hint, void (TfrmProject::*run)())
{
    auto* const action = new QAction(caption, this);
    action->setObjectName(name);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    connect(action, &QAction::triggered, this, [this, run] {
        (this->*run)();
        UpdateControls();
    });
    return action;
}

// Lays out what the two report pages share: toolbar, filter strip, year field and sheet. The
// prefix goes into the object names, so "Budg" gives tlbBudg, pnlBudgFiltr and asgBudg. The
// returned panel lets a page append sections of its own.
TFilterPanel* TfrmProject::reportTab(QWidget* page, const ReportTab& tab)
{
    auto* const v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    auto* const bar = new QToolBar(page);
    bar->setObjectName(u"tlb"_s + tab.prefix);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* const b = new TFilterBinding(tab.record, this);
    auto* const reset = new QAction(u"Vymazat filtr"_s, this);
    reset->setObjectName(u"actProject%1FiltrReset"_s.arg(tab.prefix));
    reset->setToolTip(u"Nastavit hodnoty filtru na původní hodnoty"_s);
    // init is copied into the handler because the callers build tab as a temporary, which is gone
    // by the time the action is triggered. After the record is reset, refresh brings its values
    // back into the controls.
    connect(reset, &QAction::triggered, this, [this, b, init = tab.init] {
        init();
        b->refresh();
        UpdateControls();
    });
    // The reset is one of this window's actions too, found by its name like the others.
    registers::addToolbarActions(
        *bar, tab.toolbar, [this](const QString& name) { return findChild<QAction*>(name); });
    v->addWidget(bar);
    auto* const h = new QHBoxLayout;
    auto* const panel = new TFilterPanel(u"pnl%1Filtr"_s.arg(tab.prefix), tab.width, page);
    m_panels << panel;
    m_bindings << b;
    h->addWidget(panel);
    // The name matters beyond styling: showBuiltGrid, the source command and UpdateProjectGrid
    // find the sheet's view by it.
    tab.grid->setObjectName(u"asg"_s + tab.prefix);
    h->addWidget(tab.grid, 1);
    v->addLayout(h, 1);
    auto* const params
        = new QFormLayout(panel->addPanel(u"pnl%1Params"_s.arg(tab.prefix), tab.paramsCaption));
    auto* const year = new QSpinBox;
    year->setObjectName(u"spe"_s + tab.prefix + tab.yearColumn);
    // 0 is allowed and means that no year is chosen: the pages enable their build command only for
    // a year above 0.
    year->setRange(0, 9999);
    b->number(year, tab.yearColumn);
    params->addRow(tab.yearCaption, year);
    if (tab.search)
        addSearchControls(
            new QFormLayout(panel->addPanel(u"pnl%1Search"_s.arg(tab.prefix), u"Vyhledávání"_s)), b,
            tab.prefix, false);
    auto* const personal
        = new QVBoxLayout(panel->addPanel(u"pnl%1Personal"_s.arg(tab.prefix), u"Personální"_s));
    // Empty captions make organisationBox drop the group box and the combo box, so a page without
    // search fields shows the plain organisation field.
    organisationBox(personal, b, tab.units, tab.prefix,
        tab.search ? u"Vztah Organizace k projektu"_s : QString(),
        tab.search ? u"Vztah osoby organizace k projektu"_s : QString());
    connect(b, &TFilterBinding::changed, this, &TfrmProject::UpdateControls);
    return panel;
}

QWidget* TfrmProject::budgTab()
{
    // The actions are created first because reportTab, called below, looks them up by name while
    // it fills the toolbar.
    QAction* const build = addCommand(u"actProjectBudgFiltrSet"_s, u"Seznam projektů s financováním"_s,
        u"Zobrazení seznamu projektů s financováním"_s, &TfrmProject::BuildBudgReport);
    QAction* const sources = addCommand(u"actProjectBudgSourceInfo"_s, u"Načíst seznam zdrojů projektů"_s,
        u"Načíst seznam zdrojů projektů"_s, &TfrmProject::actProjectBudgSourceInfoExecute);
    QAction* const exp = addCommand(u"actProjectBudgExport"_s, u"Export"_s, u"Export do XLS"_s,
        &TfrmProject::actProjectBudgExportExecute);
    // Each command waits for the step before it: the report needs a year, the sources need a
    // report that has places for them, and the export needs both origins of the figures above 0,
    // as the report sets them.
    m_enablers << [this, build, sources, exp] {
        build->setEnabled(m_dmData->mdFiltrBudg->value(u"CALC_YEAR"_s).toLongLong() > 0);
        sources->setEnabled(m_budgReport->sourceInfo() > 0);
        exp->setEnabled(m_budgReport->floatColStart() > 0 && m_budgReport->floatRowStart() > 0);
    };
    auto* const page = new QWidget;
    TFilterPanel* const panel = reportTab(page,
        { u"Budg"_s, *m_dmData->mdFiltrBudg, m_dmData->mdSubjBudg, [this] { budgFiltrReset(); }, 288,
            u"Parametry rozpočtu"_s, u"CALC_YEAR"_s, u"Rok rozpočtu"_s, true,
            new platform::SheetView(m_asgBudg),
            { u"actProjectBudgFiltrSet"_s, u"actProjectBudgFiltrReset"_s, u"|"_s,
                u"actProjectBudgSourceInfo"_s, u"|"_s, u"actProjectBudgExport"_s } });
    // Comes after reportTab, which appends the binding that budgSourcePanels fetches by TabBudg.
    budgSourcePanels(panel);
    return page;
}

QWidget* TfrmProject::costTab()
{
    QAction* const build = addCommand(u"actProjectCostFiltrSet"_s, u"Provozní náklady projektů"_s,
        u"Provozní náklady projektů"_s, &TfrmProject::BuildCostReport);
    QAction* const exp = addCommand(u"actProjectCostExport"_s, u"Export"_s, u"Export do XLS"_s,
        &TfrmProject::actProjectCostExportExecute);
    m_enablers << [this, build, exp] {
        build->setEnabled(m_dmData->mdFiltrCost->value(u"COST_YEAR"_s).toLongLong() > 0);
        exp->setEnabled(m_costReport->floatColStart() > 0 && m_costReport->floatRowStart() > 0);
    };
    auto* const page = new QWidget;
    // The null stands for the unit list, which this page does not have, and the false before the
    // sheet leaves out the search fields.
    reportTab(page,
        { u"Cost"_s, *m_dmData->mdFiltrCost, nullptr, [this] { m_dmData->initCostFiltr(); }, 283,
            u"Parametry Sestavy provozních nákladů"_s, u"COST_YEAR"_s, u"Základní rok sestavy"_s, false,
            new platform::SheetView(m_asgCost),
            { u"actProjectCostFiltrSet"_s, u"actProjectCostFiltrReset"_s, u"|"_s,
                u"actProjectCostExport"_s } });
    return page;
}

// The connection is held open across a report's loads and its grid's building, so that the grid
// is painted before it closes and the pause after the close falls on the shown grid. A connection
// that does not open is left to the loads, which report it.
void TfrmProject::holdConnection(std::optional<TConnectionBracket>& held, const QString& handler)
{
    // If the bracket's constructor throws, held stays empty and the caller carries on. Only the
    // attempt is logged here, so the user does not get the same failure reported twice.
    try {
        held.emplace(m_app);
    } catch (const std::exception&) {
        m_app.AddToLogCaught(this, handler);
    }
}

// Builds the financing sheet from one base load and one further load per section the report asks
// for. The inner block ends the wait cursor before the grid is shown, while held lives to the end
// of the function and so spans the final painting.
void TfrmProject::BuildBudgReport()
{
    // The work below keeps the event loop from running, so the folded panel is painted now;
    // otherwise it would stay on the screen, still open, until the report is finished.
    m_panels.value(TabBudg)->fold();
    platform::widgets::paintNow(this);
    std::optional<TConnectionBracket> held;
    holdConnection(held, u"BuildBudgReport"_s);
    {
        const platform::WaitCursor wait;
        platform::DataSet& f = *m_dmData->mdFiltrBudg;
        const int year = f.value(u"CALC_YEAR"_s).toInt();
        // The section names are collected in the order of the rows in mdSekce, which is the order
        // in which the user added them.
        QStringList sections;
        for (int row = 0; row < m_dmData->mdSekce->recordCount(); ++row)
            sections << m_dmData->mdSekce->value(row, u"NAME"_s).toString();
        const TProjectBudgReport::Source source { f.value(u"ID_SRC"_s).toLongLong(),
            f.value(u"SRC_LEVEL"_s).toInt(), f.value(u"SRC_NAME"_s).toString() };
        // Loads the list the report starts from. The callback below refills this same table and
        // returns a reference to it, so rows of one load last only until the next section is asked
        // for; the builder has to take what it needs before that.
        m_dmData->LoadProjectBudg(year, 0);
        m_budgReport->BuildBudgReport(year, sections, source, *m_dmData->mdGetProjectListFin,
            [this, year](int section) -> const platform::DataSet& {
                m_dmData->LoadProjectBudg(year, section);
                return *m_dmData->mdGetProjectListFin;
            });
    }
    showBuiltGrid(u"asgBudg"_s);
}

// Follows the same steps as the financing report, but one load supplies the whole sheet, so there
// is no callback.
void TfrmProject::BuildCostReport()
{
    m_panels.value(TabCost)->fold();
    platform::widgets::paintNow(this);
    std::optional<TConnectionBracket> held;
    holdConnection(held, u"BuildCostReport"_s);
    {
        const platform::WaitCursor wait;
        const int year = m_dmData->mdFiltrCost->value(u"COST_YEAR"_s).toInt();
        m_dmData->LoadProjectCost(year);
        m_costReport->BuildCostReport(year, *m_dmData->mdGetProjectListCost);
    }
    showBuiltGrid(u"asgCost"_s);
}

void TfrmProject::showBuiltGrid(const QString& name)
{
    // name has to be the object name reportTab gave the view, such as asgCost, because the result
    // is used without a test.
    auto* const view = findChild<platform::SheetView*>(name);
    view->refresh();
    platform::widgets::paintNow(view);
}

void TfrmProject::actProjectBudgExportExecute()
{
    // The export is made from the sheet itself together with the report's own options, not from
    // what the view shows.
    TfrmXLSReport::exportSheet(this, u"actProjectBudgExportExecute"_s, u"SeznamProjektuFinancovani"_s,
        m_asgBudg, m_budgReport->exportOptions(), TfrmXLSReport::overwriteQuestion());
}

void TfrmProject::actProjectCostExportExecute()
{
    TfrmXLSReport::exportSheet(this, u"actProjectCostExportExecute"_s, u"ProvozniNakladyProjektu"_s,
        m_asgCost, m_costReport->exportOptions(), TfrmXLSReport::overwriteQuestion());
}

// Clearing a tree can write into the filter record, since the organisation tree sets ID_SUBJ to 0
// when no node is left. The defaults are therefore set last, so that they prevail. The caller in
// reportTab then refreshes the controls.
void TfrmProject::budgFiltrReset()
{
    for (TTreeList* t : m_budgTrees)
        t->setCurrentItem(nullptr);
    m_dmData->initBudgFiltr();
}

void TfrmProject::budgSourcePanels(TFilterPanel* panel)
{
    platform::DataSet& record = *m_dmData->mdFiltrBudg;
    TFilterBinding* const b = m_bindings.value(TabBudg);
    auto* const investor = new QVBoxLayout(panel->addPanel(u"pnlBudgInvestor"_s, u"Investor"_s));
    investor->addWidget(new QLabel(u"Organizační struktura"_s));
    TTreeList* const orgTree = organisationTree(panel, u"tvBudgOrganization"_s,
        dmDictionary ? dmDictionary->mdOrganizationProjectBudg : nullptr, record);
    investor->addWidget(orgTree);

    platform::DataSet* const srcTable
        = dmDictionary ? dmDictionary->mdFInancialDonatorTreeProjectBudg : nullptr;
    QVBoxLayout* sources = nullptr;
    TTreeList* const srcTree = sourcePanel(panel, b, u"Budg"_s, u"Zdroj"_s, srcTable, sources);
    // Besides the node's keys the financing report needs the source's name, which BuildBudgReport
    // reads back from SRC_NAME. It is written in a second edit, because setSourceNode has already
    // posted its own.
    onNode(srcTree, srcTable, [&record, srcTable](int row) {
        setSourceNode(record, *srcTable, row);
        record.edit();
        record.setValue(u"SRC_NAME"_s, srcTable->value(row, u"NAME"_s).toString());
        record.post();
    });
    auto* const addSection = new QAction(u"Přidat sekci"_s, srcTree);
    addSection->setObjectName(u"actProjectBudgAddSekce"_s);
    addSection->setToolTip(u"Přidat sekci"_s);
    connect(addSection, &QAction::triggered, this, [this, srcTree, srcTable] {
        const int node = srcTree->currentNode();
        if (node >= 0 && srcTable) {
            const int row = srcTree->rows().nodes()[size_t(node)].row;
            const QString key = srcTable->value(row, u"ID"_s).toString();
            // A node is taken as a section only once, by its ID. Adding the node with ID "A1" a
            // second time finds the existing row and changes nothing. The same key is stored as
            // SRC_TYPE, as setSourceNode does for the single source.
            if (m_dmData->mdSekce->findRow(u"ID"_s, { key }) < 0)
                m_dmData->mdSekce->appendRecord(
                    { { u"ID"_s, key }, { u"SRC_LEVEL"_s, srcTable->value(row, u"TREE_LEVEL"_s) },
                        { u"ID_FIELD"_s, srcTable->value(row, u"ID_FIELD"_s) },
                        { u"NAME"_s, srcTable->value(row, u"NAME"_s) }, { u"SRC_TYPE"_s, key } });
        }
        UpdateControls();
    });
    // With this policy Qt shows the widget's own actions as its context menu, so adding the action
    // is enough and no menu has to be built.
    srcTree->setContextMenuPolicy(Qt::ActionsContextMenu);
    srcTree->addAction(addSection);
    m_enablers << [addSection, srcTree] { addSection->setEnabled(srcTree->currentNode() >= 0); };

    auto* const andForm = new QFormLayout;
    auto* const andCombo = new QComboBox;
    andCombo->setObjectName(u"cmbBudgSRC_AND"_s);
    andCombo->addItem(u"Ve všech sekcích"_s, u"A"_s);
    andCombo->addItem(u"Alespoň v jedné sekci"_s, u"N"_s);
    // The combo box works with the data of its items, "A" for all sections and "N" for at least
    // one, and not with the captions.
    b->choice(andCombo, u"SRC_AND"_s);
    andForm->addRow(u"Vztah k sekci"_s, andCombo);
    sources->addLayout(andForm);
    sources->addWidget(new QLabel(u"Sekce"_s));
    sources->addWidget(chosenList(u"dbgBudgSekce"_s, m_dmData->mdSekce, u"actProjectBudgDelSekce"_s,
        u"Odebrat sekci"_s, u"Odebrat sekci"_s));
    // Listed so that budgFiltrReset can clear the selection in both trees.
    m_budgTrees = { orgTree, srcTree };
}

// Shows a table of chosen entries with a popup for removing the current one. The handler tests for
// a row again although the enabler does so too, since deleteRow needs one. The re-evaluation after
// a removal matters: emptying the unit list is what unlocks the single organisation again.
platform::DataGrid* TfrmProject::chosenList(const QString& objectName, platform::DataSet* table,
    const QString& removeName, const QString& removeCaption, const QString& removeHint)
{
    auto* const list = new platform::DataGrid;
    list->setObjectName(objectName);
    list->setDataSet(table);
    list->setMinimumHeight(90);
    auto* const menu = new QMenu(list);
    auto* const del = new QAction(removeCaption, list);
    del->setObjectName(removeName);
    del->setToolTip(removeHint);
    connect(del, &QAction::triggered, this, [this, table] {
        if (hasRow(table))
            table->deleteRow();
        UpdateControls();
    });
    m_enablers << [del, table] { del->setEnabled(hasRow(table)); };
    menu->addAction(del);
    list->setPopupMenu(menu);
    return list;
}

// Creates the panel with the phase combo box and the source tree. The tree is returned and the
// layout is handed back through the reference, so that a caller can add rows below the tree.
TTreeList* TfrmProject::sourcePanel(TFilterPanel* panel, TFilterBinding* b, const QString& prefix,
    const QString& caption, platform::DataSet* table, QVBoxLayout*& layout)
{
    // The panel's name keeps the project tab's plural.
    layout = new QVBoxLayout(
        panel->addPanel(prefix == u"List"_s ? u"pnlListSources"_s : u"pnl%1Source"_s.arg(prefix), caption));
    auto* const phaseForm = new QFormLayout;
    auto* const phase = new QComboBox;
    phase->setObjectName(u"cmb%1ID_PHASE"_s.arg(prefix));
    b->lookup(phase, u"ID_PHASE"_s, dmDictionary ? dmDictionary->mdProjectBillPhase : nullptr);
    phaseForm->addRow(u"Stav zdroje"_s, phase);
    layout->addLayout(phaseForm);
    TTreeList* const t = tree(panel, u"tv%1Source"_s.arg(prefix), table, false);
    layout->addWidget(t, 1);
    return t;
}

// Differs from onNode in that losing the current node counts as a choice: ID_SUBJ becomes 0 and
// the organisation no longer restricts the filter. The value is the node's own id, so no table row
// is needed. record is captured by reference and has to live as long as the tree.
TTreeList* TfrmProject::organisationTree(
    QWidget* page, const QString& objectName, platform::DataSet* table, platform::DataSet& record)
{
    TTreeList* const t = tree(page, objectName, table, true);
    connect(t, &TTreeList::currentNodeChanged, this, [this, t, &record] {
        const int node = t->currentNode();
        record.edit();
        record.setValue(u"ID_SUBJ"_s, node < 0 ? 0 : t->rows().nodes()[size_t(node)].id.toLongLong());
        record.post();
        UpdateControls();
    });
    return t;
}

// Fills in the source names project by project: the report calls back with an id, the data module
// loads that project's sources into one reused table, and the progress moves on a step. With 40
// projects in the report the dialog counts 40 steps.
void TfrmProject::actProjectBudgSourceInfoExecute()
{
    {
        const platform::WaitCursor wait;
        // A call per project of the report: the window shows how far it got instead of freezing.
        TDictionaryProgressDialog progress(this);
        progress.start(u"Načíst seznam zdrojů projektů"_s, 1, m_budgReport->projectRows().recordCount());
        // The guard is placed around the whole run, so a failing load ends it and is reported, yet
        // the progress is still finished and the sheet refreshed with the names filled in so far.
        registers::guarded(m_app, this, u"LoadProjectSource"_s, [&] {
            // A single bracket spans all the calls, so the connection does not have to be opened
            // again for each project.
            TConnectionBracket bracket(m_app);
            m_budgReport->fillSourceNames([this, &progress](qint64 id) -> const platform::DataSet& {
                m_dmData->LoadProjectSource(id);
                progress.step();
                return *m_dmData->mdGetProjectSources;
            });
        });
        progress.finish();
    }
    // The names went straight into the sheet, and its view has to be told to show them.
    findChild<platform::SheetView*>(u"asgBudg"_s)->refresh();
}

// Built like the project page, with its own declaration, filter record and tree, but without the
// version and action grids. Its list is not opened here; it loads when the tab is first chosen.
QWidget* TfrmProject::contractTab()
{
    registers::Declaration& d = m_dmData->contractList();
    d.commands = {
        { u"actContractFiltrSet"_s, u"Nastavit filtr"_s, u"Nastavit filtr smluv se závazky"_s, {},
            [this](TRegisterView&) { contractFiltrSet(); }, false },
        { u"actContractFiltrReset"_s, u"Vymazat filtr"_s, u"Nastavit hodnoty filtru na původní hodnoty"_s, {},
            [this](TRegisterView&) { contractFiltrReset(); }, false },
        { u"actContractNew"_s, u"Nová smlouva se závazky"_s, {},
            [](const RightsContext& c) {
                return c.hasRights(u"Role_Contract_New"_s) || c.hasRights(u"Role_Project_Admin"_s);
            },
            [this](TRegisterView& view) { newProject(view, true); }, false },
        { u"actContractOpen"_s, u"Otevřít smlouvu se závazky"_s,
            u"Otevřít aktuální verzi smlouvy se závazky"_s, [](const RightsContext& c) { return c.hasRow; },
            [](TRegisterView& view) {
                const platform::DataSet& row = *view.dmData()->md();
                emit view.dmData()->app().changes().cardRequested(
                    row.value(u"ID"_s).toLongLong(), row.value(u"ID_VER"_s).toLongLong(), true);
            },
            false },
    };
    // Names the actions by the same strings as the commands above; the renew and export entries
    // have no command here.
    d.toolbar = { u"actContractFiltrSet"_s, u"actContractFiltrReset"_s, u"|"_s, u"actContractNew"_s,
        u"actContractOpen"_s, u"actContractRenew"_s, u"|"_s, u"actContractExport"_s };
    auto* const page = new QWidget;
    auto* const h = new QHBoxLayout(page);
    h->setContentsMargins(0, 0, 0, 0);
    auto* const panel = new TFilterPanel(u"pnlContractFiltr"_s, 283, page);
    auto* const b = new TFilterBinding(*m_dmData->mdFiltrContract, this);
    m_panels << panel;
    m_bindings << b;
    h->addWidget(panel);
    m_contractView = new TRegisterView(d, m_app, page, {});
    h->addWidget(m_contractView, 1);
    if (QAction* renew = m_contractView->action(registers::Renew)) {
        renew->setText(u"Obnovit smlouvu"_s);
        renew->setToolTip(u"Obnovit smlouvu"_s);
    }
    connect(m_contractView->grid(), &platform::DataGrid::rowDoubleClicked, this,
        [this] { openOrCreate(m_contractView, u"actContractOpen"_s, u"actContractNew"_s); });

    auto* const search = new QFormLayout(panel->addPanel(u"pnlContractSearch"_s, u"Vyhledávání"_s));
    addSearchControls(search, b, u"Contract"_s, true);
    auto* const party = new QLineEdit;
    party->setObjectName(u"edtContractBUSSINESS_NAME_EXT"_s);
    party->setReadOnly(true);
    auto* const partyButton = new QToolButton;
    partyButton->setObjectName(u"btnContractParty"_s);
    partyButton->setText(u"…"_s);
    partyButton->setToolTip(u"Vybrat smluvní stranu"_s);
    auto* const partyRow = new QHBoxLayout;
    partyRow->addWidget(party, 1);
    partyRow->addWidget(partyButton);
    search->addRow(u"Smluvní strana"_s, partyRow);
    connect(partyButton, &QToolButton::clicked, this, &TfrmProject::pickParty);
    // The party is shown in a read-only field, so its text is copied from the filter record.
    // pickParty changes the record directly and then refreshes the binding, which brings the new
    // name here.
    const auto showParty = [this, party] {
        party->setText(m_dmData->mdFiltrContract->value(u"BUSSINESS_NAME_EXT"_s).toString());
    };
    b->display(party, showParty);
    connect(b, &TFilterBinding::changed, party, showParty);

    auto* const personal = new QVBoxLayout(panel->addPanel(u"pnlContractPersonal"_s, u"Personální"_s));
    relationGroup(personal, b, u"Contract"_s, u"Vztah ke smlouvě"_s,
        { u"Vše"_s, u"Zodpovědná osoba"_s, u"Vedoucí odboru"_s, u"Zakladatel nebo editor"_s,
            u"Člen realizačního týmu"_s });
    auto* const person = new QGroupBox(u"Kontakt/Osoba"_s);
    auto* const personRow = new QHBoxLayout(person);
    auto* const personEdit = new QLineEdit;
    personEdit->setObjectName(u"edtContractPERSON_NAME"_s);
    personEdit->setReadOnly(true);
    auto* const personButton = new QToolButton;
    personButton->setObjectName(u"btnContractPerson"_s);
    personButton->setText(u"…"_s);
    personRow->addWidget(personEdit, 1);
    personRow->addWidget(personButton);
    connect(personButton, &QToolButton::clicked, this, &TfrmProject::pickPerson);
    const auto showPerson = [this, personEdit] {
        personEdit->setText(m_dmData->mdFiltrContract->value(u"PERSON_NAME"_s).toString());
    };
    b->display(personEdit, showPerson);
    connect(b, &TFilterBinding::changed, personEdit, showPerson);
    personal->addWidget(person);
    organisationBox(personal, b, m_dmData->mdContractSubjList, u"Contract"_s,
        u"Vztah Organizace ke smlouvě"_s, u"Vztah osoby organizace ke smlouvě"_s);

    auto* const owner = new QVBoxLayout(panel->addPanel(u"pnlContractOwner"_s, u"Vlastník"_s));
    owner->addWidget(new QLabel(u"Organizační struktura"_s));
    // Kept in a member because contractFiltrReset clears its selection.
    m_contractTree = organisationTree(panel, u"tvContractOrganization"_s,
        dmDictionary ? dmDictionary->mdOrganizationContractList : nullptr, *m_dmData->mdFiltrContract);
    owner->addWidget(m_contractTree);
    connect(b, &TFilterBinding::changed, this, &TfrmProject::UpdateControls);
    return page;
}

// The choice goes through the view's command, so a double click obeys the same rights as the
// toolbar. On an empty list a user without the right to create a record gets nothing.
void TfrmProject::openOrCreate(TRegisterView* view, const QString& open, const QString& create)
{
    // A row opens; an empty list offers a new record.
    const bool empty = view->dmData()->md()->isEmpty();
    if (QAction* a = view->command(empty ? create : open); a && a->isEnabled())
        a->trigger();
}

// Works as a toggle, like the organisation button: with a person set, a click clears the choice;
// otherwise it asks the picker. If no picker is registered, or the user cancels, the record is
// posted with its old values.
void TfrmProject::pickPerson()
{
    platform::DataSet& r = *m_dmData->mdFiltrContract;
    r.edit();
    if (r.value(u"ID_AUTH"_s).toLongLong() <= 0) {
        qint64 identity = 0;
        QString fullName;
        // The picker is tested first, because calling an empty std::function throws.
        if (personPicker() && personPicker()(this, identity, fullName)) {
            r.setValue(u"ID_AUTH"_s, identity);
            r.setValue(u"PERSON_NAME"_s, fullName);
        }
    } else {
        r.setValue(u"ID_AUTH"_s, 0);
        r.setValue(u"PERSON_NAME"_s, u" "_s);
    }
    r.post();
    m_bindings.value(TabContract)->refresh();
    // The record was changed past the bound controls, so the signal is sent by hand. The name
    // fields and UpdateControls are connected to it.
    emit m_bindings.value(TabContract)->changed();
}

void TfrmProject::pickParty()
{
    platform::DataSet& r = *m_dmData->mdFiltrContract;
    if (r.value(u"ID_PP_PROJ_VER_SUBJ"_s).toLongLong() <= 0) {
        // The edit starts only after the dialog has been accepted with a selection, so a cancelled
        // choice leaves the record untouched and no edit is open while the dialog is up.
        TfrmExtOrganization picker(m_app, this, true);
        if (registers::execModal(picker) == QDialog::Accepted && picker.Selected()) {
            r.edit();
            r.setValue(u"ID_PP_PROJ_VER_SUBJ"_s, picker.Selected()->ID);
            r.setValue(u"BUSSINESS_NAME_EXT"_s, picker.Selected()->BussinessName);
            r.post();
        }
    } else {
        r.edit();
        r.setValue(u"ID_PP_PROJ_VER_SUBJ"_s, 0);
        r.setValue(u"BUSSINESS_NAME_EXT"_s, QString());
        r.post();
    }
    m_bindings.value(TabContract)->refresh();
    emit m_bindings.value(TabContract)->changed();
}

// Applies the project filter. One bracket covers both sending the filter and moving the list to
// position 1, which has to come second so that the list is read with the new filter.
void TfrmProject::projectFiltrSet()
{
    m_panels.value(TabProject)->fold();
    platform::widgets::paintNow(this);
    TConnectionBracket bracket(m_app);
    m_dmData->ProjectListSetFiltr();
    m_projectView->moveTo(1);
    UpdateControls();
}

// The trees are cleared before the defaults are set, because a cleared organisation tree writes 0
// into ID_SUBJ and would otherwise overwrite a default. The controls are refreshed next, and the
// reset filter is applied at once.
void TfrmProject::projectFiltrReset()
{
    for (TTreeList* t : m_projectTrees)
        t->setCurrentItem(nullptr);
    m_dmData->initListFiltr();
    m_bindings.value(TabProject)->refresh();
    projectFiltrSet();
}

void TfrmProject::contractFiltrSet()
{
    m_panels.value(TabContract)->fold();
    platform::widgets::paintNow(this);
    TConnectionBracket bracket(m_app);
    m_dmData->ProjectContractSetFiltr();
    m_contractView->moveTo(1);
    UpdateControls();
}

void TfrmProject::contractFiltrReset()
{
    // Clearing the tree writes ID_SUBJ, so it has to come before the defaults are set, as in the
    // project list.
    m_contractTree->setCurrentItem(nullptr);
    m_dmData->initContractFiltr();
    m_bindings.value(TabContract)->refresh();
    contractFiltrSet();
}

// The audit's keys come from row, the version number in the title from versionRow, and the project
// number from the current row of the list. For project P-12 in version 3 the title ends in " [P-12
// - 3]". An empty table opens nothing.
void TfrmProject::openAudit(const platform::DataSet& row, const platform::DataSet& versionRow)
{
    if (row.isEmpty())
        return;
    const platform::DataSet& project = *m_projectView->dmData()->md();
    TfrmProjectAudit audit(
        m_app, window(), row.value(u"ID"_s).toLongLong(), row.value(u"ID_VER"_s).toLongLong());
    audit.setWindowTitle(audit.windowTitle() + u" ["_s + project.value(u"PROJECT_ID"_s).toString() + u" - "_s
        + QString::number(versionRow.value(u"VERSION"_s).toLongLong()) + u"]"_s);
    TfrmProjectAudit::run(audit);
}

void TfrmProject::showVersions()
{
    m_dmData->LoadProjectVer(*m_projectView->dmData()->md());
    // Shown only after the load, since a move in the list hides the grid again. The update that
    // follows then finds it visible and can enable the version actions.
    m_dbgProjectVer->show();
    UpdateControls();
}

void TfrmProject::showActions()
{
    // The actions are read for the current row of the project list, not for the row chosen in the
    // version grid.
    m_dmData->LoadProjectActions(*m_projectView->dmData()->md());
    m_dbgProjectAction->show();
    UpdateControls();
}

// Can run while the window is still being built, when one or both views do not exist yet, hence
// the tests. An enabler that throws ends the loop, so the ones after it keep their last state too.
void TfrmProject::UpdateControls()
{
    try {
        if (m_projectView)
            m_projectView->UpdateControls();
        if (m_contractView)
            m_contractView->UpdateControls();
        for (const auto& enable : m_enablers)
            enable();
    } catch (...) {
        // Controls that cannot be re-evaluated keep their last state.
        m_app.AddToLogCaught(this, u"UpdateControls"_s);
    }
}

// Asks for a new project or contract and saves it. The dialog object is created once, outside the
// loop, which is why the input is still there after a failed save. Cancelling leaves the loop with
// nothing saved.
void TfrmProject::newProject(TRegisterView& view, bool contract)
{
    TdlgProject dialog(m_app, this);
    if (contract)
        dialog.LookAsContract();
    // A refused save shows why and the dialog comes back with the user's input.
    while (registers::execModal(dialog) == QDialog::Accepted) {
        qint64 position = 0;
        // guarded answers false when the save failed, and the loop then shows the dialog again. On
        // success position holds what SaveRecord returned, and the list moves to the new record.
        if (!registers::guarded(
                m_app, this, contract ? u"actContractNewExecute"_s : u"actProjectNewExecute"_s, [&] {
                    TConnectionBracket bracket(m_app);
                    position = dialog.SaveRecord(true);
                }))
            continue;
        view.moveTo(position);
        break;
    }
    UpdateControls();
}

void TfrmProject::UpdateProjectGrid()
{
    try {
        // Comes first so that a failed reload skips the clearing below: the report is emptied only
        // once the list has been renewed.
        m_projectView->ReloadData();
        // The financing report showed the projects as they were; its origins stay.
        m_asgBudg.clear();
        if (auto* view = findChild<platform::SheetView*>(u"asgBudg"_s))
            view->refresh();
    } catch (...) {
        // The list stays as it was; the next move reloads it.
        m_app.AddToLogCaught(this, u"UpdateProjectGrid"_s);
    }
    UpdateControls();
}

void TfrmProject::UpdateContractGrid()
{
    try {
        m_contractView->ReloadData();
    } catch (...) {
        // The list stays as it was; the next move reloads it.
        m_app.AddToLogCaught(this, u"UpdateContractGrid"_s);
    }
    UpdateControls();
}

// The cards are told to close while this window and its data still exist. The two detail grids
// save their layout under "frmProject", the key from which grid() restores it, so both places have
// to use the same one.
void TfrmProject::closeEvent(QCloseEvent* event)
{
    emit m_app.changes().allCardsClosing();
    m_projectView->saveLayout();
    m_contractView->saveLayout();
    m_dbgProjectVer->saveLayout(u"frmProject"_s);
    m_dbgProjectAction->saveLayout(u"frmProject"_s);
    // Left to the end, because once the close is accepted the window is due to be deleted.
    QWidget::closeEvent(event);
}
