#pragma once

#include "app/u_FileError.h"

#include <QHash>
#include <QString>

// The configuration file cannot be opened or is not well-formed XML.
class ConfigFileError : public TFileError {
public:
    using TFileError::TFileError;
};

// Read-only XML file storage: a key is a path of element names below the root, joined by
// backslashes, and its value is the text of the last element.
class TXmlFileStorage {
public:
    explicit TXmlFileStorage(QString rootName);

    // Throws ConfigFileError; a failed load leaves no values.
    void load(const QString& fileName);
    void loadData(const QByteArray& content);

    bool valueStored(const QString& key) const;
    QString readString(const QString& key, const QString& defaultValue) const;
    // A stored value that is not a whole number reads as -1.
    int readInteger(const QString& key, int defaultValue) const;

private:
    const QString m_rootName;
    QHash<QString, QString> m_values;
};
