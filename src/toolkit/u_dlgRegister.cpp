/*
 * Builds an edit dialog from a declaration and keeps its controls and a one-row data set in step.
 * Each field becomes a binding: `show` carries the row's value into the control, and `read`, where
 * there is one, carries it back. Edits reach the row only when the controls are read, while picks,
 * clears and extra buttons change the row directly through changeRow, which then shows it again.
 * Each change of a control runs UpdateControls, which decides whether the record can be saved.
 */
#include "toolkit/u_dlgRegister.h"

#include "app/u_dmAppSession.h"
#include "platform/DataSet.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/widgets/AmountEdit.h"
#include "platform/widgets/DateEdit.h"
#include "toolkit/u_DialogParts.h"
#include "toolkit/u_LookupRows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <memory>

using namespace Qt::StringLiterals;

using registers::Field;
using registers::IdColumn;

namespace {

// Money as the user types and reads it: "0,00" with the server's separator, no grouping.
QString moneyText(double v)
{
    return platform::FormatSettings::current().numberToText(v, 2, false);
}

} // namespace

// The declaration is kept by reference, and bindings and button handlers point into its vectors,
// so it must outlive the dialog and must not change meanwhile. The order matters too: bindings
// first, then the buttons, and only then the row's values, because showing them can fire change
// signals that end in UpdateControls, which needs m_btnOk.
TdlgRegister::TdlgRegister(const registers::Declaration& declaration, TdmAppSession& app, QWidget* owner)
    : TRegisterDialog(owner)
    , m_decl(declaration)
    , m_app(app)
    , m_mdData(new platform::DataSet(declaration.columns, this))
{
    setObjectName(u"dlg"_s + m_decl.name);
    setWindowTitle(m_decl.dialogCaption);
    m_mdData->setObjectName(u"mdData"_s);

    auto* const form = new QFormLayout;
    QHBoxLayout* row = nullptr; // the row of the field before, while fields stand beside it
    const auto& fields = m_decl.fields;
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        // A hidden field is bound as well, so that its column can still be stored in the record;
        // it just adds nothing to the form.
        m_bindings.push_back(bind(f));
        if (f.kind == Field::Kind::Hidden)
            continue;
        QWidget* const widget = m_bindings.back().widget;
        if (f.required && m_decl.requiredBackground != 0)
            registers::markRequired(widget, m_decl.requiredBackground);
        if (!f.hint.isEmpty())
            widget->setToolTip(f.hint);
        if (f.beside && row) {
            auto* const label = new QLabel(f.label, this);
            label->setBuddy(widget);
            row->addWidget(label);
            row->addWidget(widget);
            continue;
        }
        // Looks one field ahead to decide whether a shared row is needed. With fields A, B
        // (beside) and C, A opens a row, B joins it above, and C finds no follower, resets `row`
        // and stands alone.
        const bool pairs = i + 1 < fields.size() && fields[i + 1].beside;
        row = pairs ? new QHBoxLayout : nullptr;
        // A check box carries the label as its own text, so the form's label column stays empty.
        const QString label = f.kind == Field::Kind::Check ? QString() : f.label;
        if (row) {
            row->addWidget(widget);
            // A row of fields has no buddy of its own: the label names its first field. Without
            // a parent until the form joins the dialog, so it stays out of the fields' tab order.
            auto* const caption = new QLabel(label);
            caption->setBuddy(widget);
            form->addRow(caption, row);
        } else {
            form->addRow(label, widget);
        }
    }
    // The buttons come after the fields, so the tab order runs through the fields first.
    auto* const layout = new QVBoxLayout(this);
    layout->addLayout(form);
    if (!m_decl.dialogButtons.empty()) {
        auto* const extra = new QHBoxLayout;
        for (const registers::Declaration::DialogButton& button : m_decl.dialogButtons) {
            auto* const b = new QPushButton(button.caption, this);
            b->setObjectName(button.name);
            b->setToolTip(button.hint);
            // Push buttons in a dialog are auto-default unless told otherwise; without this, Enter
            // could trigger an extra button in place of OK.
            b->setAutoDefault(false);
            extra->addWidget(b);
            connect(b, &QPushButton::clicked, this, [this, &button] {
                changeRow([this, &button](platform::DataSet& data) { return button.run(data, this); });
            });
        }
        extra->addStretch();
        layout->addLayout(extra);
    }
    const registers::DialogButtons buttons = registers::addDialogButtons(*this, *layout);
    m_btnOk = buttons.ok;
    m_btnStorno = buttons.storno;
    // A failed validation keeps the dialog open with the user's input intact.
    connect(m_btnOk, &QPushButton::clicked, this, [this] {
        if (ValidateRecord())
            accept();
    });
    // Ties the dialog to its layout's size hint: it follows the content and the user can't resize
    // it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Gives the dialog a complete row even before InitRecord or LoadRecord is called, so the
    // controls have something to show and read.
    setNewRecordValues();
    showRow();
    UpdateControls();
    placeFocus();
}

TdlgRegister::~TdlgRegister()
{
    // Hiding moves the focus out of an edit, whose exit runs UpdateControls: while all is whole.
    hide();
}

// Leaves exactly one posted row behind. The general defaults come first and the declaration's
// newRow last, so newRow can override them. InitRecord falls back to this when the server's new
// values can't be read.
void TdlgRegister::setNewRecordValues()
{
    // The new record: no id, no parent, no lookup chosen; lookups take their list's active default.
    m_mdData->clear();
    m_mdData->append();
    // SaveRecord adds a record when the id is 0 or less, so -1 marks the row as new.
    m_mdData->setValue(IdColumn, -1);
    if (m_decl.scope != registers::Scope::None && m_mdData->columnIndex(m_decl.scopeColumn) >= 0)
        m_mdData->setValue(m_decl.scopeColumn, -1);
    for (const Field& f : m_decl.fields) {
        if (f.kind == Field::Kind::Check)
            m_mdData->setValue(f.column, f.unchecked);
        // Uses a temporary list just for the default id; the combo's own list belongs to its
        // binding.
        if (f.kind == Field::Kind::Lookup)
            m_mdData->setValue(f.column,
                registers::TLookupRows(registers::lookupTable(f.lookupTable), f.lookupText).defaultId());
        if (f.kind == Field::Kind::Button && !f.idColumn.isEmpty())
            m_mdData->setValue(f.idColumn, -1);
    }
    if (m_decl.newRow)
        m_decl.newRow(*m_mdData);
    m_mdData->post();
}

// Chains the tab order through the fields in declared order, then OK, then Storno. Read-only
// fields take no focus and hidden ones have no widget, so both are skipped. A text, a radio group
// and a memo give: edit, first radio button, memo, OK, Storno.
void TdlgRegister::placeFocus()
{
    QWidget* previous = nullptr;
    QWidget* first = nullptr;
    for (const Binding& b : m_bindings) {
        if (b.field->kind == Field::Kind::ReadOnly || !b.widget)
            continue;
        // The frames of radio groups and button edits pass the focus on to a control inside, so
        // the chain has to name that control.
        QWidget* const w = b.widget->focusProxy() ? b.widget->focusProxy() : b.widget;
        if (!first)
            first = w;
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
    if (previous)
        setTabOrder(previous, m_btnOk);
    setTabOrder(m_btnOk, m_btnStorno);
    // What the user types at once goes into the first field, not to a button.
    if (first)
        first->setFocus();
}

// Creates the control for one field and the pair of functions that move its value. The lambdas
// hold the control and often the field by reference or pointer, so they are valid only as long as
// the dialog and its declaration.
TdlgRegister::Binding TdlgRegister::bind(const Field& f)
{
    const QString name = u"edt"_s + f.column;
    auto changed = [this] { UpdateControls(); };
    auto lineEdit = [&](const QString& objectName) {
        auto* const edit = new QLineEdit(this);
        connect(edit, &QLineEdit::textChanged, this, changed);
        connect(edit, &QLineEdit::editingFinished, this, changed);
        edit->setObjectName(objectName);
        return edit;
    };
    switch (f.kind) {
    case Field::Kind::Text: {
        auto* const edit = lineEdit(name);
        const platform::Column* c = m_decl.column(f.column);
        // The field's own limit goes before the column's size; with neither, the edit keeps its
        // default. For example, maxLength 0 on a column of size 40 gives a limit of 40 and the
        // wide field, while maxLength 10 gives the narrow one.
        if (const int size = f.maxLength > 0 ? f.maxLength : c ? c->size : 0; size > 0) {
            edit->setMaxLength(size);
            // Room for a name; a short code gets a short field.
            edit->setMinimumWidth(size > 20 ? 360 : 90);
        }
        return { &f, edit, [edit] { return QVariant(edit->text()); },
            [edit](const QVariant& v) { edit->setText(v.toString()); } };
    }
    case Field::Kind::Number: {
        auto* const edit = lineEdit(name);
        // At most 18 digits, so that whatever passes fits a 64-bit integer, whose largest value
        // has 19.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"-?\\d{0,18}"_s), edit));
        edit->setAlignment(Qt::AlignRight);
        edit->setMaximumWidth(120);
        return { &f, edit,
            [edit] {
                const QString text = edit->text().trimmed();
                // An empty edit means no value, which is not the same as 0. A lone minus passes
                // the validator and is treated as empty too.
                return text.isEmpty() || text == u"-" ? QVariant() : QVariant(text.toLongLong());
            },
            [edit](const QVariant& v) {
                edit->setText(v.isNull() ? QString() : QString::number(v.toLongLong()));
            } };
    }
    case Field::Kind::Money: {
        // Money columns are fixed point 15.2: 13 digits before the separator.
        auto* const edit = new platform::widgets::AmountEdit(13, 2, this);
        connect(edit, &QLineEdit::textChanged, this, changed);
        connect(edit, &QLineEdit::editingFinished, this, changed);
        edit->setObjectName(name);
        edit->setMaximumWidth(160);
        edit->setPlaceholderText(moneyText(0.0));
        // An empty amount is read as an invalid variant, so a required field can tell it from
        // 0,00.
        return { &f, edit, [edit] { return edit->value() ? QVariant(*edit->value()) : QVariant(); },
            [edit](const QVariant& v) {
                edit->setValue(v.isNull() || !v.isValid() ? std::nullopt : std::optional(v.toDouble()));
            } };
    }
    case Field::Kind::ReadOnly: {
        auto* const edit = lineEdit(name);
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
        edit->setMinimumWidth(240);
        const platform::DataSet* row = m_mdData;
        const QString column = f.column;
        // Ignores the value passed in and asks the row for its display text, so the column's
        // formatting applies. There is no `read`: the formatted text must not replace the stored
        // value.
        return { &f, edit, {}, [edit, row, column](const QVariant&) {
                    const int c = row->columnIndex(column);
                    edit->setText(c < 0 || row->isEmpty() ? QString() : row->displayText(0, c));
                } };
    }
    case Field::Kind::Memo: {
        auto* const memo = new QPlainTextEdit(this);
        memo->setMinimumWidth(360);
        memo->setTabChangesFocus(true);
        if (f.maxLength > 0)
            connect(memo, &QPlainTextEdit::textChanged, memo, [memo, max = f.maxLength] {
                // Typed or pasted beyond the limit: the end goes, as an edit's maximum would.
                if (memo->toPlainText().size() <= max)
                    return;
                // Setting the text raises textChanged again; the nested call finds the length
                // within the limit and returns, which ends the recursion. With a limit of 3,
                // "abcd" becomes "abc". This handler is connected before the one for
                // UpdateControls.
                memo->setPlainText(memo->toPlainText().left(max));
                memo->moveCursor(QTextCursor::End);
            });
        connect(memo, &QPlainTextEdit::textChanged, this, changed);
        memo->setObjectName(u"mem"_s + f.column);
        return { &f, memo, [memo] { return QVariant(memo->toPlainText()); },
            [memo](const QVariant& v) { memo->setPlainText(v.toString()); } };
    }
    case Field::Kind::Check: {
        auto* const check = new QCheckBox(f.label, this);
        connect(check, &QCheckBox::toggled, this, changed);
        check->setObjectName(u"chb"_s + f.column);
        // Reads back the declared checked or unchecked value instead of a bool. Showing compares
        // as text, so a stored 1 and "1" both tick the box, and a value other than the checked one
        // clears it.
        return { &f, check, [check, &f] { return check->isChecked() ? f.checked : f.unchecked; },
            [check, &f](const QVariant& v) { check->setChecked(v.toString() == f.checked.toString()); } };
    }
    case Field::Kind::Radio: {
        auto* const frame = new QWidget(this);
        frame->setObjectName(u"rgp"_s + f.column);
        auto* const row = new QHBoxLayout(frame);
        row->setContentsMargins(0, 0, 0, 0);
        // The group's button ids are indexes into f.choices, which is how a checked button is
        // turned back into its value.
        auto* const group = new QButtonGroup(frame);
        for (size_t i = 0; i < f.choices.size(); ++i) {
            auto* const radio = new QRadioButton(f.choices[i].first, frame);
            radio->setObjectName(u"rbt%1_%2"_s.arg(f.column).arg(i));
            group->addButton(radio, int(i));
            row->addWidget(radio);
            if (i == 0)
                frame->setFocusProxy(radio);
        }
        row->addStretch();
        connect(group, &QButtonGroup::idToggled, this, changed);
        return { &f, frame,
            [group, &f] {
                // The group answers -1 while no button is checked; that becomes an invalid value,
                // which a required field counts as missing.
                const int at = group->checkedId();
                return at < 0 ? QVariant() : f.choices[size_t(at)].second;
            },
            [group, &f](const QVariant& v) {
                for (size_t i = 0; i < f.choices.size(); ++i)
                    if (f.choices[i].second == v)
                        group->button(int(i))->setChecked(true);
            } };
    }
    case Field::Kind::Date: {
        auto* const date = new platform::widgets::DateEdit(this);
        connect(date, &platform::widgets::DateEdit::dateChanged, this, changed);
        date->setObjectName(name);
        return { &f, date, [date] { return QVariant::fromValue(date->dateTime()); },
            [date](const QVariant& v) { date->setDateTime(v.value<platform::DateTime>()); } };
    }
    case Field::Kind::Hidden:
        return { &f, nullptr, {}, {} };
    case Field::Kind::Lookup:
        return bindLookup(f);
    case Field::Kind::Button:
        return bindButton(f);
    }
    return { &f, nullptr, {}, {} };
}

// The combo is refilled each time the row is shown, because its items may depend on the current
// value and on another column of the row. The shared pointers keep the list and the kept value
// alive as long as the binding's lambdas.
TdlgRegister::Binding TdlgRegister::bindLookup(const Field& f)
{
    auto* const combo = new QComboBox(this);
    combo->setObjectName(u"cbb"_s + f.column);
    // The combo's own copy of the cache table: the cache and its other users are left alone.
    auto rows = std::make_shared<registers::TLookupRows>(
        registers::lookupTable(f.lookupTable), f.lookupText, f.lookupMatch);
    const platform::DataSet* data = m_mdData;
    // The stored value, kept when the combo has no item for it.
    auto kept = std::make_shared<QVariant>(qlonglong(-1));
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    // With stored id 7 and no such item, the combo stands at index -1 and reading gives 7 again,
    // so a save does not lose the reference.
    return { &f, combo, [combo, kept] { return combo->currentIndex() < 0 ? *kept : combo->currentData(); },
        [combo, rows, kept, data, &f](const QVariant& v) {
            *kept = v.isValid() ? v : QVariant(qlonglong(-1));
            // Clearing and filling would announce passing indexes and run UpdateControls on them.
            // Callers of showRow run it themselves once all controls are set.
            const QSignalBlocker quiet(combo);
            combo->clear();
            // Without a match column, or without a row, the list gets an invalid match value.
            const QVariant match = f.lookupMatch.isEmpty() || data->isEmpty()
                ? QVariant()
                : QVariant(data->value(f.lookupMatch).toString());
            // The empty choice has id 0, while a required lookup needs at least 1, so choosing it
            // still counts as not filled.
            if (!f.emptyCaption.isEmpty())
                combo->addItem(f.emptyCaption, qlonglong(0));
            for (const registers::TLookupRows::Item& item : rows->items(v.toLongLong(), match))
                combo->addItem(item.name, qlonglong(item.id));
            // Searched with the same integer type the items were added with; a missing id gives
            // -1, which leaves the combo blank.
            combo->setCurrentIndex(combo->findData(qlonglong(v.toLongLong())));
        } };
}

// Builds a read-only text with buttons beside it. The binding has no `read`, because the text only
// mirrors the row: picking and clearing write to the row's columns through changeRow, and showRow
// brings the new text here.
TdlgRegister::Binding TdlgRegister::bindButton(const Field& f)
{
    auto* const frame = new QWidget(this);
    frame->setObjectName(u"pnl"_s + f.column);
    auto* const row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    auto* const edit = new QLineEdit(frame);
    edit->setObjectName(u"edt"_s + f.column);
    edit->setReadOnly(true);
    edit->setMinimumWidth(300);
    row->addWidget(edit, 1);
    auto* const pick = new QToolButton(frame);
    pick->setObjectName(u"btn%1Pick"_s.arg(f.column));
    pick->setText(u"…"_s);
    pick->setToolTip(f.pickHint);
    row->addWidget(pick);
    // The edit can't be typed into, so the focus goes to the pick button, where the keyboard can
    // open the picker.
    frame->setFocusProxy(pick);
    connect(pick, &QToolButton::clicked, this, [this, &f] {
        if (f.pick)
            changeRow([this, &f](platform::DataSet& data) { return f.pick(data, this); });
    });
    for (size_t i = 0; i < f.morePicks.size(); ++i) {
        auto* const more = new QToolButton(frame);
        // Numbered from 2, as the main pick button counts as the first: morePicks[0] becomes
        // Pick2.
        more->setObjectName(u"btn%1Pick%2"_s.arg(f.column).arg(i + 2));
        more->setText(u"…"_s);
        more->setToolTip(f.morePicks[i].hint);
        row->addWidget(more);
        connect(more, &QToolButton::clicked, this, [this, &f, i] {
            changeRow([this, &f, i](platform::DataSet& data) { return f.morePicks[i].run(data, this); });
        });
    }
    if (!f.clears.isEmpty()) {
        auto* const clear = new QToolButton(frame);
        clear->setObjectName(u"btn%1Clear"_s.arg(f.column));
        clear->setText(u"×"_s);
        clear->setToolTip(f.clearHint);
        row->addWidget(clear);
        connect(clear, &QToolButton::clicked, this, [this, &f] {
            // Empties the listed columns together, so a text and its id can be dropped in one
            // step.
            changeRow([&f](platform::DataSet& data) {
                for (const QString& column : f.clears)
                    data.setValue(column, QVariant());
                return true;
            });
        });
    }
    return { &f, frame, {}, [edit](const QVariant& v) { edit->setText(v.toString()); } };
}

// The way for a callback to change the row while the dialog is open. What the user has typed is
// read and posted first; otherwise showRow would put the old values back over it. The callback
// returns true to keep its changes.
void TdlgRegister::changeRow(const std::function<bool(platform::DataSet& row)>& change)
{
    readControls();
    m_mdData->edit();
    // Cancelling drops what a callback wrote before it returned false, but not the typed values,
    // which were posted earlier.
    if (change(*m_mdData))
        m_mdData->post();
    else
        m_mdData->cancel();
    showRow();
    UpdateControls();
}
