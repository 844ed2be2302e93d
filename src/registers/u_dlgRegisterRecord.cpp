// The edit dialog's record: new-record values, reading from and writing to the server.
#include "app/u_dmAppSession.h"
#include "platform/DataSet.h"
#include "platform/DateTime.h"
#include "registers/u_RegisterErrors.h"
#include "registers/u_dlgRegister.h"
#include "server/JsonCodec.h"

#include <QPushButton>
#include <stdexcept>

using namespace Qt::StringLiterals;

using registers::Field;

namespace {
const QString IdColumn = u"ID"_s;
}

void TdlgRegister::InitRecord(qint64 _iIDVer)
{
    // Registers without an ID_VER column have no version to keep, so their row is left as it is.
    if (m_mdData->columnIndex(u"ID_VER"_s) < 0)
        return;
    m_mdData->edit();
    m_mdData->setValue(u"ID_VER"_s, _iIDVer);
    m_mdData->post();
}

void TdlgRegister::LoadRecord(qint64 _iID)
{
    const bool loaded = registers::guarded(m_app, this, u"LoadRecord"_s, [&] {
        // The proxy works on the bracket's channel, so the bracket has to stay in scope until the
        // answer has been read.
        TConnectionBracket bracket(m_app);
        const std::unique_ptr<TRegisterProxy> proxy = m_decl.proxy(bracket.channel());
        const platform::ResultTable answer = proxy->getRecord(_iID);
        // The answer is unpacked into a separate row first. If it holds 0 rows or 2, the throw
        // comes before m_mdData is cleared, and the new-record values remain.
        platform::DataSet row(m_decl.columns);
        row.appendFrom(answer);
        if (row.recordCount() != 1)
            throw std::runtime_error("the server answered " + std::to_string(row.recordCount())
                + " rows for record " + std::to_string(_iID));
        m_mdData->clear();
        m_mdData->appendFrom(row);
    });
    // With the flag off UpdateControls keeps the save button disabled whatever the user fills in,
    // so defaults cannot be saved in place of a record that failed to load.
    if (!loaded)
        _bEnableEdit = false;
    showRow();
    UpdateControls();
}

void TdlgRegister::showRow()
{
    for (const Binding& b : m_bindings)
        if (b.show)
            b.show(m_mdData->value(b.field->column));
}

// Copies the controls into the current row. Columns without a control, such as ID, keep the values
// they were loaded or created with.
void TdlgRegister::readControls()
{
    m_mdData->edit();
    for (const Binding& b : m_bindings)
        if (b.read)
            m_mdData->setValue(b.field->column, b.read());
    m_mdData->post();
}

// Reads the control rather than m_mdData, which lags behind until readControls runs. Text made
// only of spaces counts as empty, a date needs more than 0 milliseconds, and a lookup needs an id
// of at least 1. A check box is filled in either state, since unchecked is an answer too.
bool TdlgRegister::filled(const Binding& b) const
{
    const QVariant value = b.read ? b.read() : QVariant();
    switch (b.field->kind) {
    case Field::Kind::Text:
    case Field::Kind::Memo:
        return !value.toString().trimmed().isEmpty();
    case Field::Kind::Date:
        return value.value<platform::DateTime>().msecs() > 0;
    case Field::Kind::Lookup:
        return value.toLongLong() >= 1;
    case Field::Kind::Check:
        return true;
    }
    return false;
}

void TdlgRegister::UpdateControls()
{
    bool enable = _bEnableEdit;
    // One empty required field is enough to disable saving; optional fields have no say.
    for (const Binding& b : m_bindings)
        if (b.field->required && !filled(b))
            enable = false;
    m_btnOk->setEnabled(enable);
}

qint64 TdlgRegister::SaveRecord(bool _bGetPosition)
{
    // Has to come first: the record is filled from m_mdData, which does not follow the controls
    // while the user types.
    readControls();
    const std::unique_ptr<wire::Record> record = m_decl.record.create();
    // A field without a store function is shown in the dialog but not copied into the record.
    for (const Binding& b : m_bindings)
        if (b.field->store)
            b.field->store(*record, m_mdData->value(b.field->column));
    const qint64 id = m_mdData->value(IdColumn).toLongLong();
    TConnectionBracket bracket(m_app);
    const std::unique_ptr<TRegisterProxy> proxy = m_decl.proxy(bracket.channel());
    std::unique_ptr<TResultRecord> answer;
    if (id <= 0) {
        answer = proxy->write(
            TRegisterProxy::Write::Add, wire::toJson(record.get()), m_decl.store, _bGetPosition);
    } else {
        // Only an update carries the id. For a new row ID is still -1, so the record is sent
        // without setting it.
        m_decl.record.setId(*record, id);
        answer = proxy->write(
            TRegisterProxy::Write::Update, wire::toJson(record.get()), m_decl.store, _bGetPosition);
    }
    return answer ? answer->Position : 0;
}

QWidget* TdlgRegister::control(const QString& column) const
{
    // Column names are matched without regard to case, and a column with no field gives null.
    for (const Binding& b : m_bindings)
        if (b.field->column.compare(column, Qt::CaseInsensitive) == 0)
            return b.widget;
    return nullptr;
}

void TdlgRegister::setLookupFilters(bool on)
{
    // The cache tables are shared: their active-rows filter holds for everyone while this is open.
    for (const Field& f : m_decl.fields)
        if (f.kind == Field::Kind::Lookup)
            if (platform::DataSet* table = registers::lookupTable(f.lookupTable))
                table->setFiltered(on);
}
