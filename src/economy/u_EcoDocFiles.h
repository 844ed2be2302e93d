#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

// A document of the accounting system becomes a file: its display name and extension come from
// the server, so they are cleaned before they become part of a path. A document of any type may
// be saved; programs and scripts are never opened.
namespace ecodocs {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether a document of this extension (lower case, without the point) may be opened: a plain
// extension that is neither a program nor a script.
bool allowedExtension(const QString& extension);
// The extension in lower case when a document may be opened with it; nothing otherwise
// (scripts, programs, anything with a separator, a point or a control character).
std::optional<QString> cleanExtension(const QString& extension);
// The extension in lower case, of any type, when it is plain enough to end a file's name (empty
// for none); nothing for one with a separator, a point or a control character.
std::optional<QString> savedExtension(const QString& extension);
// A file name part without separators, "..", control or reserved characters, leading points,
// or trailing blanks and points; "dokument" when nothing is left.
QString cleanBaseName(const QString& displayName);
// The name the save dialog proposes: Smlouva_3.pdf, Smlouva_3 without an extension. Throws
// FileError for an extension that cannot end a name.
QString proposedName(const QString& displayName, qint64 revision, const QString& extension);

// Writes the bytes to a new file of the private temporary folder, created exclusively and
// readable by its owner only; its path. Nothing is left behind when writing fails
// (platform::FileWriteError).
QString writeTemporary(const QString& displayName, const QString& extension, const QByteArray& bytes);
// Replaces the chosen file with the bytes as a whole, or leaves it as it was
// (platform::FileWriteError).
void writeChosen(const QString& path, const QByteArray& bytes);

} // namespace ecodocs
