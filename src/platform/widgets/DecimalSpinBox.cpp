/*
 * Converts between text and number by the separators of FormatSettings::current(), asked anew at
 * every call. Both validate() and valueFromText() strip the text through plain(), so what is
 * accepted is also what is read.
 */
#include "platform/widgets/DecimalSpinBox.h"

#include "platform/FormatSettings.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace platform::widgets {

DecimalSpinBox::DecimalSpinBox(QWidget* parent)
    : QDoubleSpinBox(parent)
{
}

QString DecimalSpinBox::plain(const QString& text) const
{
    const FormatSettings& fs = FormatSettings::current();
    QString t = text.trimmed();
    t.remove(u' ').remove(QChar(0xA0));
    // Were the two separators the same, removing one would turn "1,5" into 15.
    if (fs.thousandSeparator != fs.decimalSeparator)
        t.remove(fs.thousandSeparator);
    return t;
}

QString DecimalSpinBox::textFromValue(double value) const
{
    return FormatSettings::current().numberToText(value, decimals(), false);
}

double DecimalSpinBox::valueFromText(const QString& text) const
{
    QString t = plain(text);
    t.replace(FormatSettings::current().decimalSeparator, u'.');
    return t.toDouble();
}

QValidator::State DecimalSpinBox::validate(QString& text, int& pos) const
{
    Q_UNUSED(pos)
    const QString t = plain(text);
    if (t.isEmpty() || t == u"-"_s)
        return QValidator::Intermediate;
    const QString sep = QRegularExpression::escape(QString(FormatSettings::current().decimalSeparator));
    const QRegularExpression form(u"^-?\\d*(%1\\d{0,%2})?$"_s.arg(sep).arg(decimals()));
    if (!form.match(t).hasMatch())
        return QValidator::Invalid;
    const double v = valueFromText(t);
    if (v > maximum())
        return QValidator::Invalid;
    // More digits may still reach the minimum: with a minimum of 10, "1" can become "15".
    if (v < minimum())
        return QValidator::Intermediate;
    return t.endsWith(FormatSettings::current().decimalSeparator) ? QValidator::Intermediate
                                                                  : QValidator::Acceptable;
}

} // namespace platform::widgets
