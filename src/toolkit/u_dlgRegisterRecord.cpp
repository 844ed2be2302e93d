// The edit dialog's record: new-record values, reading from and writing to the server.
#include "app/u_dmAppSession.h"
#include "platform/DataSet.h"
#include "platform/DateTime.h"
#include "platform/MessageBoxes.h"
#include "server/JsonCodec.h"
#include "toolkit/u_RecordRow.h"
#include "toolkit/u_RegisterErrors.h"
#include "toolkit/u_dlgRegister.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <stdexcept>

using namespace Qt::StringLiterals;

using registers::Field;
using registers::IdColumn;

namespace {

// The column whose value goes into the record: a button edit shows a text and saves its id.
const QString& valueColumn(const Field& f)
{
    return f.kind == Field::Kind::Button && !f.idColumn.isEmpty() ? f.idColumn : f.column;
}

} // namespace

// Prepares the row of a new record in layers, each able to override the one before: the server's
// new values or the defaults, then the version, the parent and finally the caller's newValues.
// Columns the row does not have are skipped.
void TdlgRegister::InitRecord(qint64 _iIDVer)
{
    if (m_decl.calls.newRecord) {
        const bool loaded = registers::loadRecordRow(
            m_app, this, *m_mdData, scopeKey,
            [&](platform::ServerChannel& channel) { return m_decl.calls.newRecord(channel, scopeKey); },
            u"InitRecord"_s);
        if (loaded) {
            // The server's row may bring an id of its own; -1 makes SaveRecord add the record.
            m_mdData->edit();
            m_mdData->setValue(IdColumn, -1);
            m_mdData->post();
        } else {
            // Nothing sets this flag back, so saving stays off for the rest of the dialog's life.
            // The default row replaces whatever the failed call left.
            _bEnableEdit = false;
            setNewRecordValues();
        }
    }
    m_mdData->edit();
    if (m_mdData->columnIndex(u"ID_VER"_s) >= 0 && _iIDVer > 0)
        m_mdData->setValue(u"ID_VER"_s, _iIDVer);
    // A record of a list under a parent belongs to that parent.
    if (m_decl.scope != registers::Scope::None && scopeKey > 0
        && m_mdData->columnIndex(m_decl.scopeColumn) >= 0)
        m_mdData->setValue(m_decl.scopeColumn, scopeKey);
    for (const auto& [column, value] : newValues)
        if (m_mdData->columnIndex(column) >= 0)
            m_mdData->setValue(column, value);
    m_mdData->post();
    showRow();
    UpdateControls();
}

// Reads the record through the declaration's own call when it has one, otherwise through the
// register's proxy. After a failure the dialog still shows its row, but can't save it.
void TdlgRegister::LoadRecord(qint64 _iID)
{
    const bool loaded
        = registers::loadRecordRow(m_app, this, *m_mdData, _iID, [&](platform::ServerChannel& channel) {
              return m_decl.calls.record ? m_decl.calls.record(channel, _iID)
                                         : m_decl.proxy(channel)->getRecord(_iID);
          });
    if (!loaded)
        _bEnableEdit = false;
    else if (m_decl.afterLoad) {
        m_mdData->edit();
        m_decl.afterLoad(*m_mdData);
        m_mdData->post();
    }
    showRow();
    UpdateControls();
}

// Setting a control can fire its change signal while later controls still hold old values, so
// callers finish with UpdateControls.
void TdlgRegister::showRow()
{
    for (const Binding& b : m_bindings)
        if (b.show)
            b.show(m_mdData->value(b.field->column));
}

// Bindings without `read` (read-only, button and hidden fields) leave their columns alone, so an
// id written by a pick survives.
void TdlgRegister::readControls()
{
    m_mdData->edit();
    for (const Binding& b : m_bindings)
        if (b.read)
            m_mdData->setValue(b.field->column, b.read());
    m_mdData->post();
}

// Tells whether a required field has a usable value. Text of blanks only does not count, a lookup
// or a button's id must be at least 1, and the number 0 counts unless the field is declared
// positive.
bool TdlgRegister::filled(const Binding& b) const
{
    // Asks the control first, because typed input is not in the row yet; fields that are not read
    // back are judged by the row.
    const QVariant value = b.read ? b.read() : m_mdData->value(valueColumn(*b.field));
    switch (b.field->kind) {
    case Field::Kind::Text:
    case Field::Kind::Memo:
        return !value.toString().trimmed().isEmpty();
    case Field::Kind::Date:
        return value.value<platform::DateTime>().msecs() > 0;
    case Field::Kind::Lookup:
        return value.toLongLong() >= 1;
    case Field::Kind::Button:
        return b.field->idColumn.isEmpty() ? !value.toString().trimmed().isEmpty() : value.toLongLong() >= 1;
    case Field::Kind::Number:
    case Field::Kind::Money:
        return !value.isNull() && value.isValid() && (!b.field->positive || value.toDouble() > 0);
    case Field::Kind::Radio:
        return !value.isNull() && value.isValid();
    case Field::Kind::Check:
    case Field::Kind::ReadOnly:
    case Field::Kind::Hidden:
        return true;
    }
    return false;
}

void TdlgRegister::UpdateControls()
{
    // The declaration's rules see what is on screen at this moment: a control's value where there
    // is one, else the row's, else an invalid value for an unknown column.
    const registers::Values current = [this](const QString& column) {
        for (const Binding& b : m_bindings)
            if (b.read && b.field->column.compare(column, Qt::CaseInsensitive) == 0)
                return b.read();
        return m_mdData->isEmpty() || m_mdData->columnIndex(column) < 0 ? QVariant()
                                                                        : m_mdData->value(column);
    };
    for (const Binding& b : m_bindings)
        if (b.field->enabled && b.widget)
            b.widget->setEnabled(b.field->enabled(current));
    // Saving needs three things together: a readable record, each required field filled (a
    // disabled one included), and the declaration's consent, which is asked only when the first
    // two hold.
    bool enable = _bEnableEdit;
    for (const Binding& b : m_bindings)
        if (b.field->required && !filled(b))
            enable = false;
    if (enable && m_decl.saveEnabled && !m_decl.saveEnabled(current))
        enable = false;
    m_btnOk->setEnabled(enable);
}

// Reads the controls before asking the rule, since the rule looks at the row. A declaration
// without a rule accepts the input as it is.
bool TdlgRegister::ValidateRecord()
{
    if (!m_decl.validate)
        return true;
    readControls();
    const std::optional<registers::Invalid> invalid = m_decl.validate(*m_mdData);
    if (!invalid)
        return true;
    platform::MessageBoxes::error(invalid->message);
    // Set after the message is closed, so the user lands in the offending field; the proxy leads
    // into the control within a frame.
    if (QWidget* w = control(invalid->column))
        (w->focusProxy() ? w->focusProxy() : w)->setFocus();
    return false;
}

// Works from the row alone, so readControls must run first. The fields store their values one by
// one, and fillRecord comes last, able to add to them or override them. The caller owns the
// result.
std::unique_ptr<wire::Record> TdlgRegister::recordFromRow() const
{
    std::unique_ptr<wire::Record> record = m_decl.record.create();
    for (const Binding& b : m_bindings)
        if (b.field->store)
            b.field->store(*record, m_mdData->value(valueColumn(*b.field)));
    if (m_decl.fillRecord)
        m_decl.fillRecord(*record, *m_mdData);
    return record;
}

// Sends the row as an add or an update and returns the position from the server's answer. A row
// with id -1 is added; one with id 12 is updated, with 12 set in the record before it is turned
// into JSON. The dialog's own store, when set, replaces the declared one.
qint64 TdlgRegister::SaveRecord(bool _bGetPosition)
{
    readControls();
    const std::unique_ptr<wire::Record> record = recordFromRow();
    const qint64 id = m_mdData->value(IdColumn).toLongLong();
    TConnectionBracket bracket(m_app);
    const bool add = id <= 0;
    const QString saveStore = store.isEmpty() ? m_decl.store : store;
    if (!add)
        m_decl.record.setId(*record, id);
    const std::unique_ptr<TResultRecord> answer = m_decl.calls.save
        ? m_decl.calls.save(bracket.channel(), add, wire::toJson(record.get()), saveStore, _bGetPosition)
        : m_decl.proxy(bracket.channel())
              ->write(add ? TRegisterProxy::Write::Add : TRegisterProxy::Write::Update,
                  wire::toJson(record.get()), saveStore, _bGetPosition);
    // Thrown before m_savedId is set, so savedId keeps its earlier value and afterSave does not
    // run.
    if (!answer)
        throw registers::ERegisterNoAnswer(
            "the server answered the save of record " + std::to_string(id) + " without its result record");
    m_savedId = answer->ID;
    if (m_decl.afterSave)
        m_decl.afterSave(*m_mdData);
    return answer->Position;
}

// Changes only the text on the form, not the declaration; a column without a control is ignored.
void TdlgRegister::relabel(const QString& column, const QString& label)
{
    QWidget* const widget = control(column);
    if (!widget)
        return;
    for (QLabel* const text : findChildren<QLabel*>())
        if (text->buddy() == widget || text->buddy() == widget->focusProxy()) {
            text->setText(label);
            return;
        }
    // A row of several fields holds its label without a buddy.
    for (QFormLayout* const form : findChildren<QFormLayout*>())
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* const field = form->itemAt(row, QFormLayout::FieldRole);
            QLayoutItem* const title = form->itemAt(row, QFormLayout::LabelRole);
            auto* const text = title ? qobject_cast<QLabel*>(title->widget()) : nullptr;
            // Finds the form row whose inner layout holds the control and renames that row's
            // caption.
            if (text && field && field->layout() && field->layout()->indexOf(widget) >= 0) {
                text->setText(label);
                return;
            }
        }
}

// Accepts the shown column or the id column, in either letter case, so a rule can name a button
// edit by the id it checks. The first match wins; a hidden field gives null, just as an unknown
// column does.
QWidget* TdlgRegister::control(const QString& column) const
{
    for (const Binding& b : m_bindings)
        if (b.field->column.compare(column, Qt::CaseInsensitive) == 0
            || (!b.field->idColumn.isEmpty() && b.field->idColumn.compare(column, Qt::CaseInsensitive) == 0))
            return b.widget;
    return nullptr;
}
