/*
 * Shows the rights a contact holds, by group, and saves the ticked ones. LoadRecord fills
 * m_mdGroup and m_mdData from the server's list of rights and marks those the contact holds with
 * STATE "A". The ticks live in m_mdData; the table shows only the current group and is rebuilt by
 * showGroup after each change. toggle, setGroup and setAll alter STATE for one right, one group or
 * all of them. btnOkClick collects the ticked rights of all groups, sends them and closes the
 * dialog only when the save succeeds.
 */
#include "addressbook/u_dlgRight.h"

#include "app/u_RowIcons.h"
#include "app/u_dmAppSession.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "server/u_RecContact.h"
#include "server/u_ServerClass.h"
#include "server/u_globalRecord.h"
#include "toolkit/u_DialogParts.h"
#include "toolkit/u_RegisterErrors.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using platform::column;
using platform::ColumnType;

TdlgRights::TdlgRights(TdmAppSession& app, QWidget* owner)
    : QDialog(owner)
    , m_app(app)
    , m_mdGroup(new platform::DataSet(
          { column(u"ID"_s, ColumnType::Integer), column(u"NAME"_s, ColumnType::Text, 200, u"Skupina"_s) },
          this))
    , m_mdData(
          new platform::DataSet({ column(u"ID"_s, ColumnType::Id), column(u"NAME"_s, ColumnType::Text, 201),
                                    column(u"ID_RIGHT"_s, ColumnType::Id),
                                    column(u"NAME_RIGHT"_s, ColumnType::Text, 201, u"Oprávnění"_s),
                                    column(u"STATE"_s, ColumnType::Text, 1) },
              this))
    , m_groups(new QListWidget(this))
    , m_rights(new QTableWidget(this))
{
    setObjectName(u"dlgRights"_s);
    setWindowTitle(u"Oprávnění kontaktu v systému"_s);
    m_mdGroup->setObjectName(u"mdGroup"_s);
    m_mdData->setObjectName(u"mdData"_s);
    m_groups->setObjectName(u"dbgGroup"_s);
    m_rights->setObjectName(u"dbgRights"_s);
    m_rights->setColumnCount(2);
    m_rights->setHorizontalHeaderLabels({ u"Oprávnění"_s, QString() });
    m_rights->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_rights->horizontalHeader()->resizeSection(1, 24);
    m_rights->verticalHeader()->hide();
    m_rights->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rights->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Choosing a group is what fills the table of rights, including the choice LoadRecord makes
    // from code.
    connect(m_groups, &QListWidget::currentRowChanged, this, &TdlgRights::showGroup);
    connect(m_rights, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { toggle(row); });

    auto button = [this](const char* name, const QString& caption, const QString& hint) {
        auto* const b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        return b;
    };
    QPushButton* const all = button("btnSetAll", u"Nastavit vše"_s, u"Nastavit všechna práva"_s);
    QPushButton* const none = button("btnResetAll", u"Zrušit vše"_s, u"Zrušit všechny práva"_s);
    QPushButton* const group
        = button("btnSetGroup", u"Nastavit vše ve skupině"_s, u"Nastavit všechna práva"_s);
    QPushButton* const groupNone
        = button("btnResetGroup", u"Zrušit ve skupině"_s, u"Zrušit práva ve skupině"_s);
    connect(all, &QPushButton::clicked, this, [this] { setAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { setAll(false); });
    connect(group, &QPushButton::clicked, this, [this] { setGroup(true); });
    connect(groupNone, &QPushButton::clicked, this, [this] { setGroup(false); });

    auto* const grids = new QHBoxLayout;
    auto* const groupColumn = new QVBoxLayout;
    groupColumn->addWidget(new QLabel(u"Skupina"_s, this));
    groupColumn->addWidget(m_groups, 1);
    grids->addLayout(groupColumn, 1);
    grids->addWidget(m_rights, 2);
    auto* const buttons = new QHBoxLayout;
    for (QPushButton* b : { all, none, group, groupNone })
        buttons->addWidget(b);
    m_btnOk = registers::addDialogButtons(*this, *buttons).ok;
    // Unlike a plain accept, OK saves first, so a failed save can keep the dialog open.
    connect(m_btnOk, &QPushButton::clicked, this, &TdlgRights::btnOkClick);
    auto* const layout = new QVBoxLayout(this);
    layout->addLayout(grids, 1);
    layout->addLayout(buttons);
    resize(900, 560);
    UpdateControls();
}

TdlgRights::~TdlgRights() = default;

// Works in two passes: first every known right goes in unticked, then the rights the contact holds
// are ticked. The order matters, as the second pass looks its rows up among those of the first.
void TdlgRights::LoadRecord(qint64 _iID)
{
    const bool loaded = registers::guarded(m_app, this, u"LoadRecord"_s, [&] {
        TConnectionBracket bracket(m_app);
        TdsnContactClient proxy(bracket.channel());
        platform::DataSet list;
        const platform::ResultTable all = proxy.getRightList();
        // The columns come from the answer itself and must be set before its rows are appended.
        list.setColumnsFrom(all);
        list.appendFrom(all);
        m_mdGroup->clear();
        m_mdData->clear();
        for (int row = 0; row < list.recordCount(); ++row) {
            const qint64 group = list.value(row, u"ID"_s).toLongLong();
            // The list has one row per right and repeats the group on each, so a group is added
            // only when first met. Rows of groups 1, 1 and 2 give two groups and three rights.
            if (m_mdGroup->findRow(u"ID"_s, { group }) < 0)
                m_mdGroup->appendRecord({ { u"ID"_s, group }, { u"NAME"_s, list.value(row, u"NAME"_s) } });
            // Here ID is the group's id and the right's own id is in ID_RIGHT.
            m_mdData->appendRecord({ { u"ID"_s, group }, { u"NAME"_s, list.value(row, u"NAME"_s) },
                { u"ID_RIGHT"_s, list.value(row, u"ID_RIGHT"_s) },
                { u"NAME_RIGHT"_s, list.value(row, u"NAME_RIGHT"_s) }, { u"STATE"_s, u"N"_s } });
        }
        platform::DataSet held;
        const platform::ResultTable holds = proxy.getRights(_iID);
        held.setColumnsFrom(holds);
        held.appendFrom(holds);
        for (int row = 0; row < held.recordCount(); ++row) {
            // A right the list does not know is skipped.
            const int at = m_mdData->findRow(u"ID_RIGHT"_s, { held.value(row, u"ID"_s).toLongLong() });
            if (at < 0)
                continue;
            // findRow counts from 0 and setRecNo from 1, so a match at row 4 is record 5.
            m_mdData->setRecNo(at + 1);
            m_mdData->edit();
            m_mdData->setValue(u"STATE"_s, u"A"_s);
            m_mdData->post();
        }
    });
    m_groups->clear();
    for (int row = 0; row < m_mdGroup->recordCount(); ++row) {
        auto* const item = new QListWidgetItem(m_mdGroup->value(row, u"NAME"_s).toString(), m_groups);
        // The group's id travels with the item, so currentGroup needs no lookup by name.
        item->setData(Qt::UserRole, m_mdGroup->value(row, u"ID"_s));
    }
    // Set only after a complete load: iID is the contact btnOkClick saves to, and the flag opens
    // OK.
    if (loaded) {
        _bEnableEdit = true;
        iID = _iID;
    }
    // Selecting the first group signals currentRowChanged, which makes showGroup fill the table.
    if (m_groups->count() > 0)
        m_groups->setCurrentRow(0);
    UpdateControls();
}

void TdlgRights::UpdateControls()
{
    m_btnOk->setEnabled(_bEnableEdit);
}

// Returns -1 when no group is selected, which is the case while the list is being cleared.
qint64 TdlgRights::currentGroup() const
{
    const QListWidgetItem* item = m_groups->currentItem();
    return item ? item->data(Qt::UserRole).toLongLong() : -1;
}

// Rebuilds the table from m_mdData for the current group. This drops the selection, so callers
// that want to keep it must select the row again.
void TdlgRights::showGroup()
{
    const qint64 group = currentGroup();
    m_rights->setRowCount(0);
    for (int row = 0; row < m_mdData->recordCount(); ++row) {
        if (m_mdData->value(row, u"ID"_s).toLongLong() != group)
            continue;
        const int at = m_rights->rowCount();
        m_rights->insertRow(at);
        auto* const name = new QTableWidgetItem(m_mdData->value(row, u"NAME_RIGHT"_s).toString());
        // Keeps the 0-based row of m_mdData, since table rows are numbered within the group. If
        // group 2 starts at row 2 of m_mdData, its first table row is 0 but stores 2.
        name->setData(Qt::UserRole, row);
        m_rights->setItem(at, 0, name);
        const QString state = m_mdData->value(row, u"STATE"_s).toString();
        auto* const tick = new QTableWidgetItem(RowIcons::GetCheckIcon(state), QString());
        tick->setData(Qt::UserRole, state);
        m_rights->setItem(at, 1, tick);
    }
}

// Flips one right between "A" and "N". The row is that of the table, not of m_mdData.
void TdlgRights::toggle(int row)
{
    if (row < 0 || row >= m_rights->rowCount())
        return;
    const int stored = m_rights->item(row, 0)->data(Qt::UserRole).toInt();
    // The stored row is 0-based and the record number 1-based, so a stored 2 selects record 3.
    m_mdData->setRecNo(stored + 1);
    m_mdData->edit();
    m_mdData->setValue(
        u"STATE"_s, m_mdData->value(u"STATE"_s).toString() == QLatin1String("A") ? u"N"_s : u"A"_s);
    m_mdData->post();
    showGroup();
    // The rebuilt table has the same rights in the same order, so the old row number still points
    // at the same right.
    m_rights->selectRow(row);
}

// Reaches the rights of all groups, also those not shown in the table.
void TdlgRights::setAll(bool on)
{
    for (int row = 0; row < m_mdData->recordCount(); ++row) {
        m_mdData->setRecNo(row + 1);
        m_mdData->edit();
        m_mdData->setValue(u"STATE"_s, on ? u"A"_s : u"N"_s);
        m_mdData->post();
    }
    showGroup();
}

void TdlgRights::setGroup(bool on)
{
    const qint64 group = currentGroup();
    // Read before showGroup, which empties the table and loses the current row.
    const int current = m_rights->currentRow();
    for (int row = 0; row < m_mdData->recordCount(); ++row) {
        if (m_mdData->value(row, u"ID"_s).toLongLong() != group)
            continue;
        m_mdData->setRecNo(row + 1);
        m_mdData->edit();
        m_mdData->setValue(u"STATE"_s, on ? u"A"_s : u"N"_s);
        m_mdData->post();
    }
    showGroup();
    // With no current row the value is -1 and there is nothing to select again.
    if (current >= 0)
        m_rights->selectRow(current);
}

// Gathers the ticks from m_mdData rather than from the table, so groups not on view are included.
// Unticked rights are simply absent, and with none ticked the list sent is empty.
void TdlgRights::btnOkClick()
{
    TRightList list;
    for (int row = 0; row < m_mdData->recordCount(); ++row) {
        if (m_mdData->value(row, u"STATE"_s).toString() != QLatin1String("A"))
            continue;
        auto right = std::make_unique<TRightField>();
        right->IDRight = m_mdData->value(row, u"ID_RIGHT"_s).toLongLong();
        // The list takes over ownership, so right is null after this line.
        list.AddRight(std::move(right));
    }
    // The dialog stays open with the user's ticks when the save fails.
    const bool saved = registers::guarded(m_app, this, u"btnOkClick"_s, [&] {
        TConnectionBracket bracket(m_app);
        TdsnContactClient proxy(bracket.channel());
        // Saves to the contact of the last successful LoadRecord.
        proxy.setRights(iID, TRightList::ToJSON(&list));
    });
    if (saved)
        accept();
}
