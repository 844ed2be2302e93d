#pragma once

#include "platform/DateTime.h"

#include <QDate>
#include <QWidget>
#include <optional>

class QCalendarWidget;
class QLineEdit;
class QToolButton;

namespace platform::widgets {

// A date typed and shown as "dd.MM.yyyy"; an empty edit holds no date. The button opens a
// Czech calendar (weeks from Monday) at the date, or at today when there is none. Text that is
// no date is refused with a message when the edit is left, and the last date comes back.
class DateEdit : public QWidget {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);

    // A null date when the edit is empty.
    QDate date() const { return m_date; }
    // A null or invalid date, or one not after 30.12.1899, empties the edit.
    void setDate(const QDate& date);
    // The wire's form: a date of 0 or less is no date.
    DateTime dateTime() const;
    void setDateTime(const DateTime& value);

    QLineEdit* lineEdit() const { return m_edit; }
    QCalendarWidget* calendar() const { return m_calendar; }
    QWidget* popup() const { return m_popup; }
    void showCalendar();

    static QString textOf(const QDate& date);
    // "d.M.yyyy" with optional blanks after the points; a null date for empty text; nothing
    // for text that is no date.
    static std::optional<QDate> parse(const QString& text);

signals:
    void dateChanged(const QDate& date);

protected:
    void changeEvent(QEvent* event) override;

private:
    void typed(const QString& text);
    void left();
    void take(const QDate& date);

    QLineEdit* const m_edit;
    QToolButton* const m_button;
    QWidget* const m_popup;
    QCalendarWidget* const m_calendar;
    QDate m_date;
};

} // namespace platform::widgets
