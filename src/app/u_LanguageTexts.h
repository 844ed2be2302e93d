#pragma once

#include "app/u_FileError.h"

#include <QHash>
#include <QString>

// The language file exists but cannot be read as text.
class LanguageFileError : public TFileError {
public:
    using TFileError::TFileError;
};

// The read-only INI store of the language texts. Sections and keys match without regard
// to case; every text that is not there reads "Text not found".
class TLanguageTexts {
public:
    static QString notFound();

    // The file of "app\langPath" + "app\defLang" + ".lng": only its name counts, and it is
    // always taken from the program folder.
    static QString fileName(const QString& exeDir, const QString& langPath, const QString& defLang);

    // A missing file leaves no texts and is no error. Throws LanguageFileError when the file
    // cannot be read or is not UTF-8/UTF-16 text; no texts are left then either.
    void load(const QString& fileName);
    // The same from the file's bytes.
    void loadData(const QByteArray& bytes, const QString& fileName);
    void clear();
    bool hasFile() const { return !m_fileName.isEmpty(); }

    QString text(const QString& section, const QString& key) const;
    // "Section\Key".
    QString text(const QString& path) const;

private:
    void parse(const QString& content);

    QString m_fileName;
    QHash<QString, QHash<QString, QString>> m_sections;
};
