/*
 * Loads an INI-style file into nested hashes, section to key to text, and answers lookups from
 * them. load() checks and reads the file, loadData() decodes the bytes, and parse() fills the
 * hashes. Names are case-folded both when stored and when looked up, and the two sides must stay
 * alike or texts would not be found.
 */
#include "app/u_LanguageTexts.h"

#include <QFile>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

// Checked before reading, so an oversized file is never loaded into memory; exactly 16 MiB is
// still accepted.
constexpr qint64 MaxLanguageFileSize = 16 * 1024 * 1024;

QString decode(const QByteArray& bytes, const QString& fileName)
{
    // A byte-order mark chooses the encoding; without one the file is UTF-8.
    const auto bom = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(bom.value_or(QStringConverter::Utf8));
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw LanguageFileError(u"Language file %1 is not valid text"_s.arg(fileName));
    return text;
}

} // namespace

QString TLanguageTexts::notFound()
{
    return u"Text not found"_s;
}

QString TLanguageTexts::fileName(const QString& exeDir, const QString& langPath, const QString& defLang)
{
    QString name = langPath + defLang + u".lng"_s;
    // Finds the last separator of any kind, or -1 if there is none. For "C:\Lang\cs.lng" the cut
    // is 7 and "cs.lng" remains. exeDir is prefixed as it is, so it must end with its own
    // separator.
    const qsizetype cut = std::max({ name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')),
        name.lastIndexOf(QLatin1Char(':')) });
    if (cut >= 0)
        name = name.mid(cut + 1);
    return exeDir + name;
}

void TLanguageTexts::clear()
{
    m_fileName.clear();
    m_sections.clear();
}

void TLanguageTexts::load(const QString& fileName)
{
    clear();
    QFile file(fileName);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw LanguageFileError(u"Cannot open language file %1: %2"_s.arg(fileName, file.errorString()));
    if (file.size() > MaxLanguageFileSize)
        throw LanguageFileError(u"Language file %1 is too large"_s.arg(fileName));
    loadData(file.readAll(), fileName);
}

void TLanguageTexts::loadData(const QByteArray& bytes, const QString& fileName)
{
    clear();
    const QString content = decode(bytes, fileName);
    parse(content);
    // Set last, so hasFile() is true only after decoding and parsing have succeeded.
    m_fileName = fileName;
}

void TLanguageTexts::parse(const QString& content)
{
    QHash<QString, QString>* section = nullptr;
    for (QStringView line : QStringView(content).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            // A repeated header continues its earlier section. Adding a section may move the
            // others in the hash, but the pointer is renewed here each time, so no old one is
            // used.
            section = &m_sections[trimmed.sliced(1, trimmed.size() - 2).trimmed().toString().toCaseFolded()];
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (section == nullptr || eq < 0)
            continue;
        // Only the first "=" divides the line, and the text keeps its spaces: "Key = a=b" stores "
        // a=b" under "key".
        const QString key = line.first(eq).trimmed().toString().toCaseFolded();
        // The first of two equal keys holds: a later duplicate in the file never overrides it.
        if (!key.isEmpty() && !section->contains(key))
            section->insert(key, line.sliced(eq + 1).toString());
    }
}

QString TLanguageTexts::text(const QString& section, const QString& key) const
{
    const auto s = m_sections.constFind(section.toCaseFolded());
    if (s == m_sections.constEnd())
        return notFound();
    const auto k = s->constFind(key.toCaseFolded());
    return k == s->constEnd() ? notFound() : *k;
}

QString TLanguageTexts::text(const QString& path) const
{
    const qsizetype slash = path.indexOf(QLatin1Char('\\'));
    if (slash < 0)
        return notFound();
    // Only the first backslash divides, so "A\B\C" looks for key "B\C" in section "A".
    return text(path.left(slash), path.mid(slash + 1));
}
