/*
 * Shows the tree of organizations with a toolbar and a read-only detail, either as a plain window
 * or as a picker that hands back one subject. The tree is drawn from the dictionary's cached list,
 * while the detail of the selected node is loaded from the server through the data module. A
 * change of node clears the detail, loads it again, shows it and then sets which actions are
 * enabled. Editing, archiving and renewing end by refilling the tree and choosing the node to
 * select. The static pick functions run the form modally and return a copy of the chosen record,
 * or null.
 */
#include "addressbook/u_frmOrganization.h"

#include "addressbook/u_dlgOrganization.h"
#include "addressbook/u_dmOrganization.h"
#include "app/u_dmAppSession.h"
#include "lists/u_dmDictionary.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "platform/widgets/ScrollPane.h"
#include "toolkit/u_DialogParts.h"
#include "toolkit/u_RecordRow.h"
#include "toolkit/u_RegisterErrors.h"
#include "toolkit/u_TreeList.h"
#include "toolkit/u_frmRegister.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// BUSSINESS_NAME is the text of a node, and a row whose parent is 0 stands at the top of the tree.
registers::TreeShape organizationShape()
{
    registers::TreeShape shape;
    shape.text = u"BUSSINESS_NAME"_s;
    shape.rootParent = 0;
    return shape;
}

} // namespace

// Indexes come in pairs: up to 2 a folder, 3 and 4 a computer, above that a file. So 3 gives the
// plain computer and 4 the grey one. Index 0, used when there is no dictionary, is even but still
// gives a plain folder because of the test for a positive index.
QIcon TfrmOrganization::subjectIcon(int imageIndex)
{
    const QStyle* style = QApplication::style();
    const QIcon icon = style->standardIcon(imageIndex <= 2 ? QStyle::SP_DirIcon
            : imageIndex <= 4                              ? QStyle::SP_ComputerIcon
                                                           : QStyle::SP_FileIcon);
    // The archived one of each kind (2, 4, 6) is its kind's picture greyed out.
    const bool archived = imageIndex > 0 && imageIndex % 2 == 0;
    return archived ? QIcon(icon.pixmap(16, 16, QIcon::Disabled)) : icon;
}

TfrmOrganization::TfrmOrganization(TdmAppSession& app, QWidget* Owner, bool Dialog, bool EnableSelectAllType)
    : QDialog(Owner)
    , m_app(app)
    , m_dmData(new TdmOrganization(app, this))
    , _bAsDialog(Dialog)
    , _bEnableSelectAllType(EnableSelectAllType)
    , m_toolbar(new QToolBar(this))
    , m_tree(new TTreeList(this))
{
    setObjectName(u"frmOrganization"_s);
    setWindowTitle(u"Organizace a organizační struktury"_s);
    m_toolbar->setObjectName(u"tlbOrganization"_s);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_tree->setObjectName(u"tvOrganization"_s);
    m_tree->setToolTip(u"Seznam organizací a jejich organizační struktura"_s);

    // UpdateControls and doubleClicked find the actions by these names and use the result without
    // a null test, so a name changed here must be changed there too. The toolbar shows them in the
    // order of these calls.
    addAction(u"actOrgNewUnknown"_s, u"Nová složka"_s, &TfrmOrganization::actOrgNewUnknownExecute);
    addAction(u"actOrgNewOrg"_s, u"Nová organizace"_s, &TfrmOrganization::actOrgNewOrgExecute);
    addAction(u"actOrgNewDept"_s, u"Nový útvar/odbor"_s, &TfrmOrganization::actOrgNewDeptExecute);
    addAction(u"actOrgEdit"_s, u"Editovat subjekt"_s, &TfrmOrganization::actOrgEditExecute);
    addAction(u"actOrgDel"_s, u"Smazat subjekt"_s, &TfrmOrganization::actOrgDelExecute);
    addAction(u"actOrgRenew"_s, u"Obnovit subjekt"_s, &TfrmOrganization::actOrgRenewExecute);
    QAction* const select
        = addAction(u"actSelect"_s, u"Vybrat subjekt"_s, &TfrmOrganization::actSelectExecute);
    select->setToolTip(u"Výběr subjektu"_s);
    // Outside the picker the action is hidden but still exists, so UpdateControls can set it in
    // both modes.
    select->setVisible(_bAsDialog);

    // The read-only detail of the selected subject, group by group; taller than a small screen, it
    // scrolls.
    auto* const detailPane = new QWidget;
    auto* const detail = new QVBoxLayout(detailPane);
    detail->setContentsMargins(0, 0, 0, 0);
    // Builds one titled box and files its widgets under their column names, the keys showDetail
    // later fills them by. For PHONE it makes an edit named edtPHONE and stores it as
    // m_detail["PHONE"].
    auto group = [&](const QString& title, std::initializer_list<std::pair<const char*, const char*>> fields,
                     std::initializer_list<std::pair<const char*, const char*>> checks = {}) {
        auto* const box = new QGroupBox(title, detailPane);
        auto* const form = new QFormLayout(box);
        for (const auto& [column, label] : fields) {
            QLineEdit* const e = registers::readOnlyEdit(box, u"edt"_s + QLatin1String(column));
            form->addRow(QString::fromUtf8(label), e);
            m_detail[QLatin1String(column)] = e;
        }
        for (const auto& [column, caption] : checks) {
            auto* const c = new QCheckBox(QString::fromUtf8(caption), box);
            c->setObjectName(u"chb"_s + QLatin1String(column));
            // Disabled for good, because the box merely displays a value.
            c->setEnabled(false);
            form->addRow(QString(), c);
            m_detailChecks[QLatin1String(column)] = c;
        }
        detail->addWidget(box);
    };
    group(u"Změny"_s,
        { { "CREATE_PERSON_NAME", "Založil" }, { "CHANGE_PERSON_NAME", "Změnil" },
            { "CREATE_TIME", "Založeno dne" }, { "CHANGE_TIME", "Změněno dne" } });
    group(u"Identifikace"_s, { { "CODE", "Investor (zkratka)" } });
    group(u"Kontakty"_s,
        { { "PHONE", "Telefon" }, { "GSM", "Mobil" }, { "FAX", "Fax" }, { "EMAIL", "Email" },
            { "WEB", "WWW" } });
    // TYPE_NAME and FORM_NAME are not columns of the detail dataset; showDetail works them out
    // from the ids.
    group(u"Informace o organizaci"_s,
        { { "TYPE_NAME", "Typ" }, { "FORM_NAME", "Forma" }, { "BUSSINESS_NAME", "Název" }, { "ICO", "IČ" },
            { "DIC", "DIČ" } },
        { { "IS_OO", "Použít jako odvětvový odbor" } });
    group(u"Odvětvový odbor"_s, { { "BUSSINESS_NAME_OO", "Odbor" } });
    group(u"Vazba na ekonomický systém"_s,
        { { "ECO_UCS", "Středisko" }, { "INTF_NAME_SUB", "Ekonom. systém" } },
        { { "ECO_UCS_YES", "Filtr na účetní středisko" } });
    group(u"Externí identifikace"_s, { { "EXTERN_ID", "Externí identif." } });
    detail->addStretch();

    auto* const scroll = new platform::widgets::ScrollPane(detailPane, this);
    scroll->setObjectName(u"sbxDetail"_s);
    auto* const body = new QHBoxLayout;
    body->addWidget(m_tree, 1);
    body->addWidget(scroll, 1);
    auto* const layout = new QVBoxLayout(this);
    layout->addWidget(m_toolbar);
    layout->addLayout(body, 1);
    resize(980, 720);

    // Called with a tree node, it asks the dictionary for the picture index by the subject's id.
    m_tree->setNodeIcon([](const registers::TTreeRows::Node& node) {
        return subjectIcon(dmDictionary ? dmDictionary->getOrgTreeImageIndex(node.id.toLongLong()) : 0);
    });
    connect(m_tree, &TTreeList::currentNodeChanged, this, &TfrmOrganization::tvOrganizationChange);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &TfrmOrganization::doubleClicked);

    m_dmData->initModule();
    if (dmDictionary) {
        dmDictionary->loadOrganizationsOO();
        dmDictionary->loadOrganizations();
    }
    // Done after the widgets, actions and signals are in place, since filling the tree can change
    // the current node and the slot for that uses all of them.
    refillTree();
    if (m_tree->topLevelItemCount() > 0)
        m_tree->topLevelItem(0)->setExpanded(true);
    UpdateControls();
}

TfrmOrganization::~TfrmOrganization() = default;

// The form owns the action as its parent; the map keeps a plain pointer for lookup by name.
QAction* TfrmOrganization::addAction(
    const QString& name, const QString& caption, void (TfrmOrganization::*handler)())
{
    auto* const act = new QAction(caption, this);
    act->setObjectName(name);
    connect(act, &QAction::triggered, this, handler);
    m_toolbar->addAction(act);
    m_actions[name] = act;
    return act;
}

// Null for an unknown name.
QAction* TfrmOrganization::action(const QString& name) const
{
    const auto it = m_actions.find(name);
    return it == m_actions.end() ? nullptr : it->second;
}

// Draws what the cache holds at this moment and does not ask the server, so fresh data has to be
// in the cache beforehand. Without the dictionary the tree stays as it is.
void TfrmOrganization::refillTree()
{
    if (dmDictionary)
        m_tree->setRows(*dmDictionary->mdOrganization, organizationShape());
}

// The current node is an index into the tree's rows, negative when nothing is selected; that case
// gives -1, which callers test with id >= 0.
qint64 TfrmOrganization::selectedId() const
{
    const int n = m_tree->currentNode();
    return n < 0 ? -1 : m_tree->rows().nodes()[size_t(n)].id.toLongLong();
}

// Joins two sources: id and level come from the tree, while state, type and parent come from the
// dictionary's state table. A subject not found there keeps the defaults of Node for the rest.
TfrmOrganization::Node TfrmOrganization::node() const
{
    Node result;
    const int n = m_tree->currentNode();
    if (n < 0 || !dmDictionary)
        return result;
    const auto& treeNode = m_tree->rows().nodes()[size_t(n)];
    result.id = treeNode.id.toLongLong();
    result.level = treeNode.depth;
    const platform::DataSet* state = dmDictionary->mdOrganizationState;
    const int row = state->findRow(u"ID"_s, { result.id });
    if (row >= 0) {
        // Two separate flags, so a state other than A or N is neither active nor archived and
        // offers no edit, archive, renew or selection.
        result.active = state->value(row, u"STATE"_s).toString() == QLatin1String("A");
        result.archived = state->value(row, u"STATE"_s).toString() == QLatin1String("N");
        result.type = state->value(row, u"ID_TYPE"_s).toLongLong();
        result.parent = state->value(row, u"ID_PARENT"_s).toLongLong();
    }
    return result;
}

// The single place that enables the actions, called after a node change and at the end of each
// operation. For an active node of type 2 below the top level, a user with just
// Role_Organization_New gets the new department action, but neither a new folder nor a new
// organization, which need type 1.
void TfrmOrganization::UpdateControls()
{
    const Node n = node();
    const bool rows = dmDictionary && !dmDictionary->mdOrganization->isEmpty();
    const bool some = n.id >= 0;
    // Besides the named right, either of two general roles is enough.
    auto may = [this](const char* code) {
        return m_app.hasRights(QLatin1String(code)) || m_app.hasRights(u"Role_Admin"_s)
            || m_app.hasRights(u"Role_I_Am_User"_s);
    };
    const bool mayNew = may("Role_Organization_New");
    const bool mayDelete = may("Role_Organization_Delete");
    action(u"actOrgNewUnknown"_s)->setEnabled(some && n.type == 1 && mayNew);
    action(u"actOrgNewOrg"_s)->setEnabled(some && n.type == 1 && mayNew);
    action(u"actOrgNewDept"_s)->setEnabled(some && (n.type == 2 || n.type == 3) && mayNew);
    action(u"actOrgEdit"_s)->setEnabled(rows && some && n.active && may("Role_Organization_Edit"));
    // A node at level 0 can be neither archived nor renewed, and the selection below refuses it
    // too.
    action(u"actOrgDel"_s)->setEnabled(rows && some && n.level > 0 && n.active && mayDelete);
    action(u"actOrgRenew"_s)->setEnabled(rows && some && n.level > 0 && n.archived && mayDelete);
    // With all types allowed, a parent id above 0 is enough; otherwise the type must be above 1. A
    // subject of type 1 under parent 5 can thus be picked in the first mode and not in the second.
    const bool kind = _bEnableSelectAllType ? n.parent > 0 : n.type > 1;
    action(u"actSelect"_s)->setEnabled(rows && some && n.active && n.level > 0 && kind);
}

void TfrmOrganization::tvOrganizationChange()
{
    // Cleared first, so with no selection or after a failed load the detail goes blank instead of
    // showing the previous subject. The two calls at the end run in either case.
    m_dmData->mdOrganization()->clear();
    const qint64 id = selectedId();
    if (id >= 0)
        registers::guarded(m_app, this, u"LoadOrganization"_s, [&] { m_dmData->LoadOrganization(id); });
    showDetail();
    UpdateControls();
}

void TfrmOrganization::showDetail()
{
    const platform::DataSet& d = *m_dmData->mdOrganization();
    // Turns an id in the detail into the NAME of the matching dictionary row; without the table or
    // a loaded detail the text is empty.
    auto lookupName = [&](const char* table, const QString& column) {
        const platform::DataSet* list = dmDictionary ? dmDictionary->table(QLatin1String(table)) : nullptr;
        if (!list || d.isEmpty())
            return QString();
        return list->lookup(u"ID"_s, { d.value(column) }, u"NAME"_s).toString();
    };
    // Every field is written on each pass, an empty text included, so nothing remains from the
    // subject shown before.
    for (auto& [column, e] : m_detail) {
        QString text;
        if (column == u"TYPE_NAME"_s)
            text = lookupName("mdOrganizationType", u"ID_TYPE"_s);
        else if (column == u"FORM_NAME"_s)
            text = lookupName("mdOrganizationForm", u"ID_FORM"_s);
        else if (!d.isEmpty() && d.columnIndex(column) >= 0)
            text = d.displayText(0, d.columnIndex(column));
        e->setText(text);
    }
    // Ticked for the value A; any other value or an empty detail clears the box.
    for (auto& [column, c] : m_detailChecks)
        c->setChecked(!d.isEmpty() && d.value(column).toString() == QLatin1String("A"));
}

// An empty detail means the subject is not loaded, for example after a failed request. The double
// click then just tries the load again, and it takes another one to select or edit.
void TfrmOrganization::doubleClicked()
{
    if (m_dmData->mdOrganization()->isEmpty()) {
        tvOrganizationChange();
        return;
    }
    QAction* const select = action(u"actSelect"_s);
    QAction* const edit = action(u"actOrgEdit"_s);
    // In the picker a disabled selection does nothing and does not fall through to editing.
    // Triggering the action keeps the rights decided in UpdateControls in force here.
    if (_bAsDialog) {
        if (select->isVisible() && select->isEnabled())
            select->trigger();
    } else if (edit->isEnabled()) {
        edit->trigger();
    }
}

// The card starts from the selected node's id and the type of the new subject. The final false is
// handed on to SaveRecord, where editing passes true.
void TfrmOrganization::newSubject(qint64 type)
{
    TdlgOrganization card(m_app, this);
    card.InitRecord(selectedId(), type);
    runCard(card, u"_newSubject"_s, false);
}

void TfrmOrganization::actOrgEditExecute()
{
    TdlgOrganization card(m_app, this);
    card.LoadRecord(selectedId());
    runCard(card, u"actOrgEditExecute"_s, true);
}

// Runs a prepared card until it is saved or cancelled. A failed save goes round the loop with the
// same card object, and a successful one leaves it after refreshing the form.
void TfrmOrganization::runCard(TdlgOrganization& card, const QString& logName, bool getPosition)
{
    // A refused save shows its error and the card comes back with the input.
    while (registers::execModal(card) == QDialog::Accepted) {
        qint64 id = -1;
        const bool saved = registers::guarded(m_app, this, logName, [&] {
            TConnectionBracket bracket(m_app);
            id = card.SaveRecord(getPosition);
        });
        if (!saved)
            continue;
        // Kept apart from the guarded save: an error while refreshing must not bring the card
        // back, because accepting it again would save the subject a second time.
        try {
            if (dmDictionary)
                dmDictionary->loadOrganizationsOO();
            // The subject takes its place among its siblings, a changed name too.
            refillTree();
            m_tree->showId(id);
            // The detail shows the subject as saved, also when the same node stays selected.
            tvOrganizationChange();
        } catch (...) {
            // The subject is saved; the tree shows it at the next load.
            m_app.AddToLogCaught(this, u"runCard"_s);
        }
        break;
    }
    // Reached after a cancelled card as well.
    UpdateControls();
}

void TfrmOrganization::actOrgDelExecute()
{
    archive(false);
}

void TfrmOrganization::actOrgRenewExecute()
{
    archive(true);
}

void TfrmOrganization::archive(bool renew)
{
    const QString key
        = renew ? u"frmOrganization\\UnDelete_Organization"_s : u"frmOrganization\\Delete_Organization"_s;
    if (platform::MessageBoxes::questionYesNo(m_app.getMess(key)) == platform::MessageBoxes::Yes) {
        // Read before the reload, because the parent's id is still needed after refillTree has
        // replaced the nodes.
        const Node n = node();
        qint64 id = -1;
        const bool done
            = registers::guarded(m_app, this, renew ? u"actOrgRenewExecute"_s : u"actOrgDelExecute"_s, [&] {
                  TConnectionBracket bracket(m_app);
                  id = renew ? m_dmData->undelOrg(n.id) : m_dmData->delOrg(n.id);
              });
        // Lists and tree are reloaded only after the server has accepted the change; otherwise the
        // tree and its selection stay as they were.
        if (done && dmDictionary) {
            dmDictionary->loadOrganizationsOO();
            dmDictionary->loadOrganizations();
            refillTree();
            // An archived subject leaves its parent selected, a renewed one is selected itself.
            m_tree->showId(renew ? id : n.parent);
        }
    }
    UpdateControls();
}

// Runs the picker and gives the caller its own copy of the chosen record, or null when the dialog
// was cancelled.
std::unique_ptr<TOrganizationRecord> TfrmOrganization::pick(
    TdmAppSession& app, QWidget* owner, bool EnableSelectAllType)
{
    platform::DataSet* const cached = dmDictionary ? dmDictionary->mdOrganization : nullptr;
    // The cached list is shared and its current row can move while the picker works with it. The
    // row is remembered by ID and not by position, since the picker reloads the list.
    const QVariant remembered = cached && !cached->isEmpty() ? cached->value(u"ID"_s) : QVariant();
    std::unique_ptr<TOrganizationRecord> chosen;
    {
        // The inner block ends the picker's life before the current row is put back; the record is
        // copied because the picker owns the original.
        TfrmOrganization picker(app, owner, true, EnableSelectAllType);
        if (registers::execModal(picker) == QDialog::Accepted && picker.Selected())
            chosen = std::make_unique<TOrganizationRecord>(*picker.Selected());
    }
    if (cached && remembered.isValid())
        cached->locate(u"ID"_s, { remembered });
    return chosen;
}

// Picks like the function above with the all-types mode off, but reloads the organizations
// afterwards instead of returning to the remembered row.
std::unique_ptr<TOrganizationRecord> TfrmOrganization::pickInvestor(TdmAppSession& app, QWidget* owner)
{
    std::unique_ptr<TOrganizationRecord> chosen;
    {
        TfrmOrganization picker(app, owner, true, false);
        if (registers::execModal(picker) == QDialog::Accepted && picker.Selected())
            chosen = std::make_unique<TOrganizationRecord>(*picker.Selected());
    }
    if (dmDictionary) {
        // A failed reload is logged and goes no further, so the choice already made is still
        // returned.
        try {
            TConnectionBracket bracket(app);
            dmDictionary->loadOrganizations();
        } catch (...) {
            // The loader reports its own failures.
            app.AddToLogCaught(owner, u"pickInvestor"_s);
        }
    }
    return chosen;
}

void TfrmOrganization::actSelectExecute()
{
    // Brings the enabled state up to date before it is tested, so the decision rests on the
    // current node.
    UpdateControls();
    const platform::DataSet& d = *m_dmData->mdOrganization();
    // Without a loaded detail there is nothing to hand over, and the picker stays open.
    if (d.isEmpty() || !action(u"actSelect"_s)->isEnabled())
        return;
    auto record = std::make_unique<TOrganizationRecord>();
    record->ID = d.value(u"ID"_s).toLongLong();
    record->IDIntf = d.value(u"ID_INTF"_s).toLongLong();
    record->IDIntfSub = d.value(u"ID_INTF_SUB"_s).toLongLong();
    registers::copyTexts(*record, d,
        { { &TOrganizationRecord::BussinessName, "BUSSINESS_NAME" },
            { &TOrganizationRecord::EcoUcsYes, "ECO_UCS_YES" },
            { &TOrganizationRecord::EcoUcs, "ECO_UCS" } });
    // The organization's name is not in the detail and takes one more request. If that fails, the
    // error is reported, nothing is selected and the user can try again.
    const bool named = registers::guarded(m_app, this, u"getParentOrg"_s,
        [&] { record->BussinessNameOrg = m_dmData->getParentOrgName(record->ID); });
    if (!named)
        return;
    // Stored before accept, because pick reads it through Selected once the modal loop has ended.
    _oSelected = std::move(record);
    accept();
}
