/*
 * Lets the user type, then judges the whole text: an edit that is no number or has too many digits
 * gives way to the last accepted text. Text set by the program passes the same check, so m_last
 * follows both ways of changing it.
 */
#include "platform/widgets/AmountEdit.h"

#include "platform/DataColumn.h"
#include "platform/FormatSettings.h"
#include "platform/MessageBoxes.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace platform::widgets {

AmountEdit::AmountEdit(int wholeDigits, int decimals, QWidget* parent)
    : QLineEdit(parent)
    , m_whole(wholeDigits)
    , m_decimals(decimals)
{
    setAlignment(Qt::AlignRight);
    connect(this, &QLineEdit::textEdited, this, &AmountEdit::edited);
    // Text set by the program counts as accepted.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        bool number = false;
        if (fits(plain(text), number))
            m_last = text;
    });
}

QString AmountEdit::plain(const QString& text) const
{
    const FormatSettings& fs = FormatSettings::current();
    QString t = text;
    t.remove(u' ').remove(QChar(0xA0));
    // Were both separators the same, removing it would turn 12,50 into 1250.
    if (fs.thousandSeparator != fs.decimalSeparator)
        t.remove(fs.thousandSeparator);
    return t;
}

// An empty text and a lone minus fit too, so typing can start and the field can be cleared.
// isNumber tells too many digits from no number at all.
bool AmountEdit::fits(const QString& plain, bool& isNumber) const
{
    const QChar sep = FormatSettings::current().decimalSeparator;
    static const QString pattern = u"^-?(\\d*)(?:%1(\\d*))?$"_s;
    const QRegularExpressionMatch m
        = QRegularExpression(pattern.arg(QRegularExpression::escape(QString(sep)))).match(plain);
    isNumber = m.hasMatch();
    if (!isNumber)
        return false;
    QString whole = m.captured(1);
    // Leading zeros take no room: 007 counts as one digit.
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    return whole.size() <= m_whole && m.captured(2).size() <= m_decimals
        && (m_decimals > 0 || !m.hasCaptured(2) || plain.indexOf(sep) < 0);
}

void AmountEdit::edited(const QString& text)
{
    bool number = false;
    if (fits(plain(text), number)) {
        m_last = text;
        return;
    }
    // Takes back what the edit added: x typed after the 2 of 123 gives 12x3 with the cursor at 3,
    // so 3 - (4 - 3) = 2.
    const int cursor = std::max(0, int(cursorPosition() - (text.size() - m_last.size())));
    setText(m_last);
    setCursorPosition(std::min(cursor, int(m_last.size())));
    // A stray letter is only refused; digits beyond the column are explained.
    if (number)
        MessageBoxes::warning(amountRefusal(m_whole, m_decimals));
}

std::optional<double> AmountEdit::value() const
{
    const QString t = plain(text());
    if (t.isEmpty() || t == u"-"_s)
        return std::nullopt;
    QString c = t;
    c.replace(FormatSettings::current().decimalSeparator, u'.');
    bool ok = false;
    const double v = c.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

void AmountEdit::setValue(std::optional<double> value)
{
    setText(value ? FormatSettings::current().numberToText(*value, m_decimals, false) : QString());
}

} // namespace platform::widgets
