#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <stdexcept>

namespace platform {

// Why a file of the user's could not be written, as far as the system tells; or which of the
// program's modules the writer could not load (the spreadsheet library's, the archive reader's
// that reads a written spreadsheet back).
enum class WriteCause { Unknown, NoFolder, NoPermission, DiskFull, NoSpreadsheetModule, NoArchiveModule };

// A file of the user's (a report, a spreadsheet, a saved document) that could not be written. what()
// holds the library's or the system's own words, for the log; userText() is what the user reads.
class FileWriteError : public std::runtime_error {
public:
    FileWriteError(QString path, WriteCause cause, const QString& detail);

    const QString& path() const { return m_path; }
    WriteCause cause() const { return m_cause; }
    // The library's or the system's own words.
    const QString& detail() const { return m_detail; }
    // "Soubor … nelze zapsat." and the cause where it is known; a missing module named.
    QString userText() const;
    // The one log line: what the user read, then the library's or the system's words.
    QString logText() const;

private:
    QString m_path;
    WriteCause m_cause;
    QString m_detail;
};

// The cause of a failed write of `path`: its folder first (missing), then the system's error number
// (0 when unknown), then the rights the folder and the file show.
WriteCause writeCause(const QString& path, int systemError);

// Throws FileWriteError for `path`, its cause from the error number and the folder.
[[noreturn]] void throwWriteError(const QString& path, int systemError, const QString& detail);

// Writes the bytes to `path`: a file is replaced only once every byte is written and on the disk,
// so a failure of any write, flush or sync leaves no new file and the old one as it was; a device
// (no regular file) is written directly. `permissions`, when given, are the new file's. Throws
// FileWriteError.
void writeUserFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions = {});

// The same whole-or-nothing rule for a library that creates and writes its file itself: it is given
// writtenPath(), a fresh file beside `path` (hidden, with the rights a new file or the old one
// has), which replaces `path` at commit(), once the library has closed it without error. Ended
// without a commit, the temporary file is removed and an old file stays as it was. A device is
// written directly. A symbolic link stays: the file it leads to is replaced, from beside it, as
// QSaveFile does for writeUserFile. Both throw FileWriteError naming `path`.
class ReplacingFile {
public:
    explicit ReplacingFile(QString path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    const QString& path() const { return m_path; }
    const QString& writtenPath() const { return m_written; }
    // A device, written directly.
    bool direct() const { return m_direct; }
    void commit();

private:
    QString m_path;
    QString m_target; // where the path's symbolic links lead; the path itself when it is none
    QString m_written;
    bool m_direct = false;
    bool m_committed = false;
};

} // namespace platform
