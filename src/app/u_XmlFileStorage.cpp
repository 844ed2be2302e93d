/*
 * Flattens an XML file into a hash of path keys in one streaming pass, which the read methods then
 * query without touching the file again. A load replaces everything held before.
 */
#include "app/u_XmlFileStorage.h"

#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

// A configuration file is a few hundred bytes; anything near this is not one.
constexpr qint64 MaxXmlFileSize = 4 * 1024 * 1024;

} // namespace

TXmlFileStorage::TXmlFileStorage(QString rootName)
    : m_rootName(std::move(rootName))
{
}

void TXmlFileStorage::load(const QString& fileName)
{
    // Cleared before opening, so a missing or oversized file also leaves no old values.
    m_values.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ConfigFileError(u"Cannot open file %1: %2"_s.arg(fileName, file.errorString()));
    if (file.size() > MaxXmlFileSize)
        throw ConfigFileError(u"File %1 is too large"_s.arg(fileName));
    loadData(file.readAll());
}

void TXmlFileStorage::loadData(const QByteArray& content)
{
    m_values.clear();
    QXmlStreamReader xml(content);
    QStringList path;
    QString text;
    bool rootSeen = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (!rootSeen) {
                // An empty first path entry marks the expected root. The line break marks a
                // foreign one, whose elements are parsed but not stored.
                rootSeen = true;
                // Keys live below the named root only; another root holds none of them.
                path.append(xml.name() == m_rootName ? QString() : u"\n"_s);
            } else {
                path.append(xml.name().toString());
            }
            text.clear();
            break;
        case QXmlStreamReader::Characters:
            // The reader may deliver one element's text in several pieces, so they are joined.
            text += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            if (path.size() > 1 && path.front().isEmpty()) {
                // For langPath inside app the path is "", "app", "langPath", and the key becomes
                // app\langPath. The root alone has size 1 and is skipped.
                const QString key = path.mid(1).join(QLatin1Char('\\'));
                // The first of several elements with the same path wins.
                if (!m_values.contains(key))
                    m_values.insert(key, text);
            }
            if (!path.isEmpty())
                path.removeLast();
            text.clear();
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) {
        // Values gathered before the error are dropped, so a broken file is never half used.
        m_values.clear();
        throw ConfigFileError(u"Invalid XML at line %1, column %2: %3"_s.arg(xml.lineNumber())
                                  .arg(xml.columnNumber())
                                  .arg(xml.errorString()));
    }
}

bool TXmlFileStorage::valueStored(const QString& key) const
{
    return m_values.contains(key);
}

QString TXmlFileStorage::readString(const QString& key, const QString& defaultValue) const
{
    return m_values.value(key, defaultValue);
}

int TXmlFileStorage::readInteger(const QString& key, int defaultValue) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return defaultValue;
    bool ok = false;
    // " 8080 " gives 8080, while "80x" or an empty element gives -1; the default serves only an
    // absent key.
    const int value = it->trimmed().toInt(&ok);
    return ok ? value : -1;
}
