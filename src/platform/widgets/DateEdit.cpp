/*
 * Keeps one accepted date in m_date behind a line edit and a popup calendar. Typing, leaving the
 * edit, calendar picks and setDate() all end in take(), which stores the date and signals only a
 * real change. Text goes through parse(), which tells empty text (a null date, accepted) from text
 * that is no date (nullopt): typed() passes over the latter, left() refuses it and puts the last
 * date back.
 */
#include "platform/widgets/DateEdit.h"

#include "platform/MessageBoxes.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace platform::widgets {

DateEdit::DateEdit(QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_button(new QToolButton(this))
    , m_popup(new QWidget(this, Qt::Popup))
    , m_calendar(new QCalendarWidget(m_popup))
{
    auto* const row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_edit->setObjectName(u"edtDate"_s);
    m_edit->setPlaceholderText(u"dd.mm.rrrr"_s);
    // Room for "31.12.2021" and the frame, no more: filter panels are narrow.
    m_edit->setMinimumWidth(m_edit->fontMetrics().horizontalAdvance(u"00.00.0000"_s) + 10);
    m_edit->setMaximumWidth(m_edit->minimumWidth() + 20);
    // Limits only the characters; "31. 12. 2021" takes all 12. Half a date is still acceptable
    // input, so editingFinished comes for it too and left() can refuse it.
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9. ]{0,12}"_s), m_edit));
    row->addWidget(m_edit);
    m_button->setObjectName(u"btnCalendar"_s);
    m_button->setText(u"▾"_s);
    m_button->setToolTip(u"Kalendář"_s);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setFixedWidth(20);
    row->addWidget(m_button);
    // Focus given to the field lands in the line; nameByLabel() also follows this proxy to name
    // it.
    setFocusProxy(m_edit);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* const box = new QVBoxLayout(m_popup);
    box->setContentsMargins(0, 0, 0, 0);
    m_calendar->setObjectName(u"calDate"_s);
    m_calendar->setLocale(QLocale(QLocale::Czech, QLocale::Czechia));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(true);
    box->addWidget(m_calendar);

    // textEdited comes from the user's typing only, so the setText() in setDate() does not run
    // typed() again.
    connect(m_edit, &QLineEdit::textEdited, this, &DateEdit::typed);
    connect(m_edit, &QLineEdit::editingFinished, this, &DateEdit::left);
    connect(m_button, &QToolButton::clicked, this, &DateEdit::showCalendar);
    // Enter or a double click ends here, a single click below; should both come for one date,
    // take() drops the second.
    connect(m_calendar, &QCalendarWidget::activated, this, [this](const QDate& date) {
        m_popup->hide();
        setDate(date);
        m_edit->setFocus();
    });
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate& date) {
        m_popup->hide();
        setDate(date);
    });
}

QString DateEdit::textOf(const QDate& date)
{
    return date.isValid() ? date.toString(u"dd.MM.yyyy"_s) : QString();
}

std::optional<QDate> DateEdit::parse(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDate();
    static const QRegularExpression form(u"^(\\d{1,2})\\. ?(\\d{1,2})\\. ?(\\d{4})$"_s);
    const QRegularExpressionMatch m = form.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    // The captures run day, month, year, the reverse of QDate's arguments. "31.2.2021" fits the
    // form but gives an invalid date.
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    // The wire counts days from 30.12.1899: earlier dates read as no date.
    if (!date.isValid() || date <= QDate(1899, 12, 30))
        return std::nullopt;
    return date;
}

void DateEdit::setDate(const QDate& date)
{
    // The wire's day 0 (30.12.1899) and before are no date.
    const QDate d = date.isValid() && date > QDate(1899, 12, 30) ? date : QDate();
    // Text that is already right is left alone, as setText() would move the cursor to the end.
    if (m_edit->text() != textOf(d))
        m_edit->setText(textOf(d));
    // Comes after the text, so that a slot of dateChanged finds the line showing the new date.
    take(d);
}

DateTime DateEdit::dateTime() const
{
    return m_date.isValid() ? DateTime::fromDate(m_date) : DateTime();
}

void DateEdit::setDateTime(const DateTime& value)
{
    setDate(value.msecs() > 0 ? value.date() : QDate());
}

void DateEdit::take(const QDate& date)
{
    // Two null dates are equal, so emptying an empty field signals nothing.
    if (date == m_date)
        return;
    m_date = date;
    emit dateChanged(m_date);
}

// Typing "1.2.202" leaves m_date as it was, the fourth digit of the year sets it, and an emptied
// edit clears it.
void DateEdit::typed(const QString& text)
{
    // Every whole date counts at once, so that a filter set without leaving the edit has it.
    if (const std::optional<QDate> d = parse(text))
        take(*d);
}

void DateEdit::left()
{
    const QString text = m_edit->text();
    const std::optional<QDate> d = parse(text);
    if (!d) {
        // Put back before the message opens: if the box makes the edit finish once more, the text
        // is a good date and no second message follows.
        m_edit->setText(textOf(m_date));
        MessageBoxes::warning(
            u"„%1“ není platné datum. Zadejte datum ve tvaru dd.mm.rrrr, například 31.12.2021."_s.arg(
                text.trimmed()));
        return;
    }
    // Shown again in the one form: "1.2.2021" becomes "01.02.2021".
    setDate(*d);
}

void DateEdit::showCalendar()
{
    m_calendar->setSelectedDate(m_date.isValid() ? m_date : QDate::currentDate());
    // Turns back to the month of the selected date, even if the user had paged elsewhere before.
    m_calendar->setCurrentPage(m_calendar->selectedDate().year(), m_calendar->selectedDate().month());
    m_popup->adjustSize();
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
    m_calendar->setFocus();
}

void DateEdit::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        m_popup->hide();
    QWidget::changeEvent(event);
}

} // namespace platform::widgets
