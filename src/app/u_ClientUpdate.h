#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

class TUpdateDownloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TUpdateUnpackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TUpdaterStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The online update of a rejected client: fetch the archive from the first link that answers,
// unpack it into a private folder and start the updater it holds.
class TClientUpdate {
public:
    static const QString ArchiveName; // "KormidClientUpdate.zip"
    static const QString FolderName; // "KormidClientUpdate"
    static const QString UpdaterName; // "KormidClientUpdater", ".exe" on Windows

    using Progress = std::function<void(qint64 received, qint64 total)>;
    using Step = std::function<void(int step)>;

    // serverHost: the host of the application server in use; plain http is trusted only from it.
    explicit TClientUpdate(QString serverHost);

    bool isAllowedSource(const QString& address) const;

    // The body of the first link that answers 200 (a redirect fails the link); throws
    // TUpdateDownloadError when none does. Links that are not allowed count as failed.
    QByteArray download(const QStringList& addresses, const Progress& progress) const;

    // Writes the archive into a new private folder under baseDir and unpacks it there, refusing
    // entries that leave the folder. Returns the updater's path; steps 1 to 3 are reported.
    QString unpack(const QByteArray& archive, const QString& baseDir, const Step& step) const;

    // Starts the updater with the client's folder (with a trailing separator) as its argument.
    static void startUpdater(const QString& updaterPath, const QString& clientDir);

private:
    QByteArray fetch(const QString& address, const Progress& progress) const;

    QString m_serverHost;
};
