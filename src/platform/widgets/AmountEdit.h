#pragma once

#include <QLineEdit>
#include <optional>

namespace platform::widgets {

// An amount typed and shown with the decimal separator of the format settings in force (the
// server's), without grouping; blanks and thousands separators typed are dropped. An edit that
// would hold more digits than the column, before or after the separator, is refused with a
// message and the text stays as it was, so no amount ever overflows its column.
class AmountEdit : public QLineEdit {
    Q_OBJECT
public:
    AmountEdit(int wholeDigits, int decimals, QWidget* parent = nullptr);

    // Nothing while the edit is empty.
    std::optional<double> value() const;
    void setValue(std::optional<double> value);

private:
    void edited(const QString& text);
    // The text as it is read: no blanks or thousands separators.
    QString plain(const QString& text) const;
    bool fits(const QString& plain, bool& isNumber) const;

    const int m_whole;
    const int m_decimals;
    QString m_last;
};

} // namespace platform::widgets
