#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <stdexcept>

namespace platform {

// Why a file of the user's could not be written, as far as the system tells.
enum class WriteCause { Unknown, NoFolder, NoPermission, DiskFull };

// A file of the user's (a report, a spreadsheet, a saved document) that could not be written. what()
// holds the library's or the system's own words, for the log; userText() is what the user reads.
class FileWriteError : public std::runtime_error {
public:
    FileWriteError(QString path, WriteCause cause, const QString& detail);

    const QString& path() const { return m_path; }
    WriteCause cause() const { return m_cause; }
    // "Soubor … nelze zapsat." and the cause where it is known.
    QString userText() const;

private:
    QString m_path;
    WriteCause m_cause;
};

// The cause of a failed write of `path`: its folder first (missing), then the system's error number
// (0 when unknown), then the rights the folder and the file show.
WriteCause writeCause(const QString& path, int systemError);

// Throws FileWriteError for `path`, its cause from the error number and the folder.
[[noreturn]] void throwWriteError(const QString& path, int systemError, const QString& detail);

// Writes the bytes to `path`: a file is replaced only once every byte is written, so a failure leaves
// the old one as it was; a device (no regular file) is written directly. `permissions`, when given,
// are the new file's. Throws FileWriteError.
void writeUserFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions = {});

} // namespace platform
