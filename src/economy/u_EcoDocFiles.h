#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

// A document of the accounting system becomes a file: its display name and extension come from
// the server, so they are cleaned before they become part of a path, and only documents of a
// short list of harmless types are written at all.
namespace ecodocs {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The extensions a document may carry, in lower case, without the point.
bool allowedExtension(const QString& extension);
// The extension in lower case when it is on the list; nothing otherwise (scripts, programs,
// anything with a separator, a point or a control character).
std::optional<QString> cleanExtension(const QString& extension);
// A file name part without separators, "..", control or reserved characters, leading points,
// or trailing blanks and points; "dokument" when nothing is left.
QString cleanBaseName(const QString& displayName);
// The name the save dialog proposes: Smlouva_3.pdf. Throws FileError for a refused extension.
QString proposedName(const QString& displayName, qint64 revision, const QString& extension);

// Writes the bytes to a new file of the private temporary folder, created exclusively and
// readable by its owner only; its path. Nothing is left behind when writing fails.
QString writeTemporary(const QString& displayName, const QString& extension, const QByteArray& bytes);
// Replaces the chosen file with the bytes as a whole, or leaves it as it was.
void writeChosen(const QString& path, const QByteArray& bytes);

} // namespace ecodocs
