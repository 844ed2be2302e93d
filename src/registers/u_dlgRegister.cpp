/*
 * Builds a register's edit form from its declaration and prepares the row behind it. For each
 * field bind makes a control together with a pair of functions, one reading it and one showing a
 * value in it, and the rest of the dialog works through these pairs without knowing the control's
 * type. The constructor then fills a one-row data set with new-record values, shows it and sets
 * the save button. The filters of the shared lookup tables are switched on here and off again in
 * the destructor.
 */
#include "registers/u_dlgRegister.h"

#include "app/u_dmAppSession.h"
#include "platform/DataSet.h"
#include "platform/DateTime.h"
#include "registers/u_RegisterErrors.h"
#include "server/JsonCodec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

using registers::Field;

namespace {

const QString IdColumn = u"ID"_s;
// Stands for "no date" in the date controls, which cannot be empty themselves.
const QDate NoDate(1899, 12, 30);

} // namespace

TdlgRegister::TdlgRegister(const registers::Declaration& declaration, TdmAppSession& app, QWidget* owner)
    : QDialog(owner)
    , m_decl(declaration)
    , m_app(app)
    , m_mdData(new platform::DataSet(declaration.columns, this))
    , m_btnOk(new QPushButton(u"Uložit"_s, this))
    , m_btnStorno(new QPushButton(u"&Zpět"_s, this))
{
    setObjectName(u"dlg"_s + m_decl.name);
    setWindowTitle(m_decl.dialogCaption);
    m_mdData->setObjectName(u"mdData"_s);
    m_btnOk->setObjectName(u"btnOk"_s);
    m_btnStorno->setObjectName(u"btnStorno"_s);
    m_btnOk->setDefault(true);
    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btnStorno, &QPushButton::clicked, this, &QDialog::reject);

    auto* const form = new QFormLayout;
    for (const Field& f : m_decl.fields) {
        m_bindings.push_back(bind(f));
        // A check box carries its label itself, so the form's label column stays blank.
        if (f.kind == Field::Kind::Check)
            form->addRow(QString(), m_bindings.back().widget);
        else
            form->addRow(f.label, m_bindings.back().widget);
    }
    auto* const buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnStorno);
    auto* const layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The new record: no id, no parent, no lookup chosen; lookups take their list's default row.
    setLookupFilters(true);
    m_mdData->append();
    // SaveRecord adds a record while its ID is 0 or less, so -1 marks the row as not yet stored.
    m_mdData->setValue(IdColumn, -1);
    if (m_decl.scope != registers::Scope::None && m_mdData->columnIndex(m_decl.scopeColumn) >= 0)
        m_mdData->setValue(m_decl.scopeColumn, -1);
    for (const Field& f : m_decl.fields) {
        // "N" is the unchecked state that bind reads and shows; "A" is the checked one.
        if (f.kind == Field::Kind::Check)
            m_mdData->setValue(f.column, u"N"_s);
        if (f.kind != Field::Kind::Lookup)
            continue;
        // An id of -1 does not count as filled, so a required lookup whose table has no default
        // row keeps the save button disabled until the user chooses.
        m_mdData->setValue(f.column, -1);
        if (platform::DataSet* table = registers::lookupTable(f.lookupTable)) {
            const QVariant key = table->lookup(u"DEFAULT_VALUE"_s, { u"A"_s }, IdColumn);
            if (key.isValid())
                m_mdData->setValue(f.column, key);
        }
    }
    m_mdData->post();
    showRow();
    // Showing the row triggers UpdateControls only through controls whose value changed, so the
    // state is set once more for a row that changed none.
    UpdateControls();
}

TdlgRegister::~TdlgRegister()
{
    setLookupFilters(false);
}

// The binding keeps the address of the field, so f has to be the element inside m_decl.fields and
// not a copy. The functions hold plain pointers to controls that the dialog owns, and must not be
// called after it is gone.
TdlgRegister::Binding TdlgRegister::bind(const Field& f)
{
    const QString name = u"edt"_s + f.column;
    auto changed = [this] { UpdateControls(); };
    switch (f.kind) {
    case Field::Kind::Text: {
        auto* const edit = new QLineEdit(this);
        // The limit stops the user from typing more than the column's size. A column of size 50
        // gets a width of 360 and one of size 10 gets 90; an unknown column or a size of 0 sets
        // neither limit nor width.
        if (const platform::Column* c = m_decl.column(f.column); c && c->size > 0) {
            edit->setMaxLength(c->size);
            // Room for a name; a short code gets a short field.
            edit->setMinimumWidth(c->size > 20 ? 360 : 90);
        }
        connect(edit, &QLineEdit::textChanged, this, changed);
        connect(edit, &QLineEdit::editingFinished, this, changed);
        edit->setObjectName(name);
        return { &f, edit, [edit] { return QVariant(edit->text()); },
            [edit](const QVariant& v) { edit->setText(v.toString()); } };
    }
    case Field::Kind::Memo: {
        auto* const memo = new QPlainTextEdit(this);
        memo->setMinimumWidth(360);
        connect(memo, &QPlainTextEdit::textChanged, this, changed);
        memo->setObjectName(u"mem"_s + f.column);
        return { &f, memo, [memo] { return QVariant(memo->toPlainText()); },
            [memo](const QVariant& v) { memo->setPlainText(v.toString()); } };
    }
    case Field::Kind::Check: {
        auto* const check = new QCheckBox(f.label, this);
        connect(check, &QCheckBox::toggled, this, changed);
        check->setObjectName(u"chb"_s + f.column);
        return { &f, check, [check] { return QVariant(check->isChecked() ? u"A"_s : u"N"_s); },
            [check](const QVariant& v) { check->setChecked(v.toString() == QLatin1String("A")); } };
    }
    case Field::Kind::Date: {
        auto* const date = new QDateEdit(this);
        date->setCalendarPopup(true);
        date->setMinimumDate(NoDate);
        // Qt shows this text in place of the minimum date, so NoDate looks blank. It has to be a
        // space, because an empty text switches the feature off.
        date->setSpecialValueText(u" "_s);
        connect(date, &QDateEdit::dateChanged, this, changed);
        date->setObjectName(name);
        return { &f, date,
            [date] {
                // The reverse of the show function below: NoDate becomes a default DateTime, and a
                // stored value of 0 milliseconds or less is shown as NoDate, so an empty date
                // survives loading and saving.
                return date->date() <= NoDate
                    ? QVariant::fromValue(platform::DateTime())
                    : QVariant::fromValue(platform::DateTime::fromDate(date->date()));
            },
            [date](const QVariant& v) {
                const auto dt = v.value<platform::DateTime>();
                date->setDate(dt.msecs() <= 0 ? NoDate : dt.date());
            } };
    }
    case Field::Kind::Lookup: {
        auto* const combo = new QComboBox(this);
        if (platform::DataSet* table = registers::lookupTable(f.lookupTable))
            for (int row = 0; row < table->recordCount(); ++row)
                combo->addItem(table->value(row, u"NAME"_s).toString(), table->value(row, IdColumn));
        connect(combo, &QComboBox::currentIndexChanged, this, changed);
        combo->setObjectName(u"cbb"_s + f.column);
        // An id missing from the list leaves nothing selected and is then read back as -1. If id 7
        // has no item, findData gives -1, the index becomes -1, and a required field counts as
        // unfilled.
        return { &f, combo,
            [combo] { return combo->currentIndex() < 0 ? QVariant(-1) : combo->currentData(); },
            [combo](const QVariant& v) { combo->setCurrentIndex(combo->findData(v.toLongLong())); } };
    }
    }
    // A kind without a case above ends up with no control; showRow and readControls skip its empty
    // functions.
    return { &f, nullptr, {}, {} };
}
