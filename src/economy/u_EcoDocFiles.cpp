/*
 * Turns a document's display name and extension into a file name and writes its bytes to disk.
 * Extensions pass one of two rules: cleanExtension refuses runnable types and guards
 * writeTemporary, while savedExtension lets them and an empty extension through and guards
 * proposedName. Both writers end in platform::writeUserFile with permissions for the owner alone,
 * and a refused extension is thrown as FileError before a file is created.
 */
#include "economy/u_EcoDocFiles.h"

#include "platform/TempFolder.h"
#include "platform/UserFile.h"

#include <QTemporaryFile>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace ecodocs {

namespace {

// Programs, scripts and what runs scripts when opened (installers, links, web pages, macros of
// the system's desktop): saved when the user asks, never opened from a download.
const QStringList runnable = QString::fromLatin1(
    "exe com bat cmd msi msp scr pif cpl dll sys vbs vbe js jse mjs wsf wsh ws hta msc ps1 "
    "psm1 psd1 reg inf lnk url scf jar jnlp sh bash zsh csh ksh fish command run bin out elf "
    "so appimage desktop deb rpm snap flatpak py pyw pyc pl rb php lua tcl awk applescript "
    "app pkg dmg html htm xhtml shtml mht mhtml chm gadget application appref-ms ade adp mde "
    "accde")
                                 .split(u' ');

// Letters, digits and a hyphen: an extension that cannot reach outside its name.
constexpr int MaxExtension = 16;
bool plainExtension(const QString& extension)
{
    // The limit of 128 is needed because isLetterOrNumber accepts letters of other scripts too:
    // "pdf" and "appref-ms" pass, "tar.gz" and "" do not.
    if (extension.isEmpty() || extension.size() > MaxExtension)
        return false;
    for (const QChar c : extension)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-')
            return false;
    return true;
}

constexpr int MaxBaseName = 100;

bool refusedInName(QChar c)
{
    return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
        || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph
        || u"/\\:*?\"<>|"_s.contains(c);
}

} // namespace

bool allowedExtension(const QString& extension)
{
    // The list is in lower case and compared exactly, so the extension must be lowered beforehand,
    // as cleanExtension does.
    return plainExtension(extension) && !runnable.contains(extension);
}

std::optional<QString> savedExtension(const QString& extension)
{
    const QString lower = extension.trimmed().toLower();
    // An empty text is a valid answer meaning no extension; nullopt means refused, and callers
    // must tell the two apart.
    if (lower.isEmpty() || plainExtension(lower))
        return lower;
    return std::nullopt;
}

std::optional<QString> cleanExtension(const QString& extension)
{
    const QString lower = extension.trimmed().toLower();
    if (!allowedExtension(lower))
        return std::nullopt;
    return lower;
}

QString cleanBaseName(const QString& displayName)
{
    QString name;
    for (const QChar c : displayName)
        name += refusedInName(c) ? u'_' : c;
    // Repeated because one pass can leave a new pair; each pass shortens the name, so the loop
    // ends. "a...b" becomes "a_.b".
    while (name.contains(u".."_s))
        name.replace(u".."_s, u"_"_s);
    name = name.trimmed();
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    name.truncate(MaxBaseName);
    // Done after the cut, which may itself leave a blank or a point at the end.
    while (name.endsWith(u'.') || name.endsWith(u' '))
        name.chop(1);
    return name.trimmed().isEmpty() ? u"dokument"_s : name;
}

QString proposedName(const QString& displayName, qint64 revision, const QString& extension)
{
    const auto ext = savedExtension(extension);
    if (!ext)
        throw FileError("refused extension");
    const QString name = u"%1_%2"_s.arg(cleanBaseName(displayName)).arg(revision);
    return ext->isEmpty() ? name : name + u'.' + *ext;
}

QString writeTemporary(const QString& displayName, const QString& extension, const QByteArray& bytes)
{
    const auto ext = cleanExtension(extension);
    if (!ext)
        throw FileError("refused extension");
    const QString dir = platform::privateTempDir();
    if (dir.isEmpty())
        throw FileError("no private temporary folder");
    // The template's X's are replaced; a name holding X's of its own keeps them.
    QTemporaryFile file(dir + cleanBaseName(displayName) + u"-XXXXXX."_s + *ext);
    // Stays on until the bytes are written, so that an exception on the way removes the file
    // through the destructor.
    file.setAutoRemove(true);
    // Cleared first, then copied at once on failure, so that neither an earlier error nor a later
    // call changes the code that is reported.
    errno = 0;
    if (!file.open()) {
        const int saved = errno;
        platform::throwWriteError(file.fileTemplate(), saved, file.errorString());
    }
    // Closing keeps the file and its unique name; the contents go in through writeUserFile.
    file.close();
    // Made exclusively above; written whole, or removed with the object.
    platform::writeUserFile(file.fileName(), bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // From here the file outlives this object, and nothing in this function removes it later.
    file.setAutoRemove(false);
    return file.fileName();
}

void writeChosen(const QString& path, const QByteArray& bytes)
{
    platform::writeUserFile(path, bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace ecodocs
