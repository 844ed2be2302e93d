/*
 * Formats log entries and appends them to a file that is opened at construction and stays open.
 * add() stamps each entry with the current time, has line() assemble it and writes it as UTF-8
 * ending in CRLF.
 */
#include "app/u_LogFile.h"

#include "platform/FormatSettings.h"

#include <QMetaObject>
#include <QObject>

using namespace Qt::StringLiterals;

QString TLogSource::className() const
{
    // An object takes precedence over a stored name and must still exist when this is called.
    return m_object ? QString::fromLatin1(m_object->metaObject()->className()) : m_className;
}

QString TLogFile::fileName(const QDateTime& start)
{
    return u"AppLog-"_s + start.toString(u"yyyy-MM-dd-HH-mm-ss-zzz"_s) + u".log"_s;
}

QString TLogFile::levelWord(Level level)
{
    switch (level) {
    case Level::Error:
        return u"Error"_s;
    case Level::Warning:
        return u"Warning"_s;
    case Level::Information:
        break;
    }
    return u"Information"_s;
}

QString TLogFile::dateTimeText(const QDateTime& at)
{
    return platform::FormatSettings::current().dateTimeToText(platform::DateTime::fromQDateTime(at));
}

QString TLogFile::line(const QString& dateTime, Level level, const QString& title, const QString& message)
{
    QString escapedTitle = title;
    // Title "a>b" with message "m" gives "[...]Error>a>>b>m", so a lone ">" inside a title is not
    // taken for its end.
    escapedTitle.replace(QLatin1Char('>'), u">>"_s);
    return QLatin1Char('[') + dateTime + QLatin1Char(']') + levelWord(level) + QLatin1Char('>') + escapedTitle
        + QLatin1Char('>') + message;
}

TLogFile::TLogFile(const QString& filePath)
    : m_file(filePath)
{
    (void)m_file.open(
        QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TLogFile::add(Level level, const QString& title, const QString& message)
{
    if (!m_file.isOpen())
        return;
    const QString text = line(dateTimeText(QDateTime::currentDateTime()), level, title, message);
    m_file.write(text.toUtf8());
    m_file.write("\r\n", 2);
    // Empties QFile's buffer, so the entry is not lost if the program ends abruptly.
    m_file.flush();
}
