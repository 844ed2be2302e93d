/*
 * Keeps filter controls and a one-row record in step, with the record as the only store. Each
 * method that binds a column connects the control's signal to write, which posts the value and
 * emits changed, and registers a function that shows the field; bind runs that function at once
 * and refresh runs it again. Controls and record are held by plain pointer or reference, so they
 * must outlive any call to refresh.
 */
#include "toolkit/u_FilterBinding.h"

#include "platform/DataSet.h"
#include "platform/DateTime.h"
#include "platform/widgets/DateEdit.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

using namespace Qt::StringLiterals;

TFilterBinding::TFilterBinding(platform::DataSet& record, QObject* parent)
    : QObject(parent)
    , m_record(record)
{
}

// With no record there is nothing to edit: the input is dropped and changed is not emitted.
// Otherwise the signal comes after the post, so listeners read the new value.
void TFilterBinding::write(const QString& column, const QVariant& value)
{
    if (m_record.isEmpty())
        return;
    m_record.edit();
    m_record.setValue(column, value);
    m_record.post();
    emit changed();
}

void TFilterBinding::bind(QObject* control, std::function<void()> show)
{
    m_shows.emplace_back(control, std::move(show));
    m_shows.back().second();
}

void TFilterBinding::display(QObject* control, std::function<void()> show)
{
    bind(control, std::move(show));
}

void TFilterBinding::refresh()
{
    for (const auto& [control, show] : m_shows) {
        // Signals such as toggled and valueChanged fire on programmatic changes too; without the
        // blocker a shown value would be written back and emit changed.
        const QSignalBlocker block(control);
        show();
    }
}

void TFilterBinding::text(QLineEdit* edit, const QString& column)
{
    connect(edit, &QLineEdit::textEdited, this, [this, column](const QString& text) { write(column, text); });
    bind(edit, [this, edit, column] { edit->setText(m_record.value(column).toString()); });
}

void TFilterBinding::check(QCheckBox* box, const QString& column, const QString& on, const QString& off)
{
    connect(box, &QCheckBox::toggled, this,
        [this, column, on, off](bool checked) { write(column, checked ? on : off); });
    // Only the exact on value ticks the box; null or anything else shows as unticked.
    bind(box, [this, box, column, on] { box->setChecked(m_record.value(column).toString() == on); });
}

namespace {
// A long code-list text must not widen the panel.
void narrow(QComboBox* combo)
{
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(8);
}
} // namespace

// The combo needs its items before this call, because the stored value is looked up at once; a
// value not among them shows the first item.
void TFilterBinding::choice(QComboBox* combo, const QString& column)
{
    narrow(combo);
    connect(combo, &QComboBox::activated, this,
        [this, combo, column](int index) { write(column, combo->itemData(index)); });
    bind(combo, [this, combo, column] {
        const int at = combo->findData(m_record.value(column));
        combo->setCurrentIndex(at < 0 ? 0 : at);
    });
}

void TFilterBinding::lookup(QComboBox* combo, const QString& column, const platform::DataSet* table)
{
    narrow(combo);
    combo->clear();
    combo->addItem(u"vše"_s, qlonglong(0));
    // Rows are copied once, so later changes of the table do not reach the combo; without a table
    // only the id-0 entry is there.
    if (table) {
        for (int row = 0; row < table->recordCount(); ++row)
            combo->addItem(table->value(row, u"NAME"_s).toString(), table->value(row, u"ID"_s).toLongLong());
    }
    connect(combo, &QComboBox::activated, this,
        [this, combo, column](int index) { write(column, combo->itemData(index).toLongLong()); });
    bind(combo, [this, combo, column] {
        const int at = combo->findData(m_record.value(column).toLongLong());
        combo->setCurrentIndex(at < 0 ? 0 : at);
    });
}

void TFilterBinding::radio(QButtonGroup* group, const QString& column)
{
    connect(group, &QButtonGroup::idClicked, this, [this, column](int id) { write(column, qlonglong(id)); });
    bind(group, [this, group, column] {
        // An id without a button leaves the group as it was.
        if (QAbstractButton* button = group->button(int(m_record.value(column).toLongLong())))
            button->setChecked(true);
    });
}

void TFilterBinding::date(platform::widgets::DateEdit* edit, const QString& column)
{
    connect(edit, &platform::widgets::DateEdit::dateChanged, this, [this, column](const QDate& date) {
        // A cleared date is stored as an invalid QVariant, which the show function below turns
        // back into an empty edit.
        write(column, date.isValid() ? QVariant::fromValue(platform::DateTime::fromDate(date)) : QVariant());
    });
    bind(edit, [this, edit, column] {
        const QVariant value = m_record.value(column);
        edit->setDateTime(value.isValid() ? value.value<platform::DateTime>() : platform::DateTime());
    });
}

void TFilterBinding::number(QSpinBox* spin, const QString& column)
{
    connect(
        spin, &QSpinBox::valueChanged, this, [this, column](int value) { write(column, qlonglong(value)); });
    // A null field converts to 0, which the spin box limits to its range.
    bind(spin, [this, spin, column] { spin->setValue(int(m_record.value(column).toLongLong())); });
}

void TFilterBinding::number(QDoubleSpinBox* spin, const QString& column)
{
    connect(
        spin, &QDoubleSpinBox::valueChanged, this, [this, column](double value) { write(column, value); });
    bind(spin, [this, spin, column] { spin->setValue(m_record.value(column).toDouble()); });
}
