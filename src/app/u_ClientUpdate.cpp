/*
 * Carries an update from link to running program in three stages: download returns the archive's
 * bytes, unpack turns them into a path, and startUpdater launches what lies there. Each stage
 * reports failure with its own exception type, so a caller can tell how far it got. The only state
 * is the server's host name, which decides whether a plain http link may be used.
 */
#include "app/u_ClientUpdate.h"

#include "platform/ArchiveModule.h"
#include "platform/HttpLink.h"
#include "platform/LoadableModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

using namespace Qt::StringLiterals;

const QString TClientUpdate::ArchiveName = u"KormidClientUpdate.zip"_s;
// Used twice: as the prefix of the temporary folder and as the folder expected inside the archive.
const QString TClientUpdate::FolderName = u"KormidClientUpdate"_s;
#ifdef Q_OS_WIN
const QString TClientUpdate::UpdaterName = u"KormidClientUpdater.exe"_s;
#else
const QString TClientUpdate::UpdaterName = u"KormidClientUpdater"_s;
#endif

namespace {

constexpr int TimeoutSeconds = 30;

// Extraction resolves the entries' relative paths against the working folder.
class CurrentDirScope {
public:
    // The working folder belongs to the whole process, so relative paths used by other threads are
    // affected as long as this object lives.
    explicit CurrentDirScope(const QString& dir)
        : m_saved(QDir::currentPath())
    {
        // A throwing constructor never runs its destructor, which is right here: the folder was
        // not changed, so there is nothing to restore.
        if (!QDir::setCurrent(dir))
            throw TUpdateUnpackError("cannot enter the unpack folder " + dir.toStdString());
    }
    ~CurrentDirScope() { QDir::setCurrent(m_saved); }
    CurrentDirScope(const CurrentDirScope&) = delete;
    CurrentDirScope& operator=(const CurrentDirScope&) = delete;

private:
    QString m_saved;
};

// Loaded with the first update unpacked; a module that cannot be loaded fails that unpacking.
void extractAll(const QString& archivePath)
{
    // Loader errors and extraction errors both leave as TUpdateUnpackError, so callers of unpack
    // need not know that a module is involved.
    ExtractArchive extract = nullptr;
    try {
        extract = platform::loadModuleFunction<ExtractArchive>(
            KORMID_ARCHIVE_MODULE, "kormidExtractArchive", "the archive module");
    } catch (const std::runtime_error& e) {
        throw TUpdateUnpackError(e.what());
    }
    std::string error;
    if (!extract(QFile::encodeName(archivePath).constData(), &error))
        throw TUpdateUnpackError(error);
}

} // namespace

TClientUpdate::TClientUpdate(QString serverHost)
    : m_serverHost(std::move(serverHost))
{
}

// Accepts https from any host, and http only from the server's own host, compared without regard
// to case. An empty server host therefore rules out http entirely, and a link without a host is
// refused.
bool TClientUpdate::isAllowedSource(const QString& address) const
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "https"_L1)
        return true;
    return scheme == "http"_L1 && !m_serverHost.isEmpty()
        && url.host().compare(m_serverHost, Qt::CaseInsensitive) == 0;
}

QByteArray TClientUpdate::fetch(const QString& address, const Progress& progress) const
{
    const QUrl url(address, QUrl::StrictMode);
    platform::HttpLinkSettings settings;
    settings.host = url.host().toStdString();
    settings.tls = url.scheme().toLower() == "https"_L1;
    // A port named in the link wins; otherwise 443 or 80 applies, which is why tls must be set
    // first.
    settings.port = static_cast<unsigned short>(url.port(settings.tls ? 443 : 80));
    settings.timeout = std::chrono::seconds(TimeoutSeconds);
    QString path = url.path(QUrl::FullyEncoded);
    // A request target must start with a slash: a link with just a host and the query v=2 asks for
    // "/?v=2".
    if (path.isEmpty())
        path = u"/"_s;
    if (url.hasQuery())
        path += u'?' + url.query(QUrl::FullyEncoded);
    platform::HttpRequest request;
    request.method = "GET";
    request.target = path.toStdString();
    request.progress = [&](std::uint64_t received, std::uint64_t total) {
        // Progress may be left empty, and calling an empty std::function would throw.
        if (progress)
            progress(qint64(received), qint64(total));
    };
    platform::HttpAnswer answer;
    try {
        platform::HttpLink link(settings);
        answer = link.exchange(request);
    } catch (const platform::HttpFailure& e) {
        // Changing the exception type is what lets download go on to the next link.
        throw TUpdateDownloadError(address.toStdString() + ": " + e.what());
    }
    // A redirection is not followed: the links name the archive itself.
    if (answer.status != 200)
        throw TUpdateDownloadError(address.toStdString() + ": HTTP " + std::to_string(answer.status));
    return QByteArray::fromStdString(answer.body);
}

// Tries the links in the given order and collects the reason for each failure for the final
// message. Only TUpdateDownloadError moves on to the next link; any other exception reaching this
// loop ends the download. An empty list throws as well.
QByteArray TClientUpdate::download(const QStringList& addresses, const Progress& progress) const
{
    std::string failures;
    for (const QString& address : addresses) {
        if (!isAllowedSource(address)) {
            failures += address.toStdString() + ": not an allowed source; ";
            continue;
        }
        try {
            return fetch(address, progress);
        } catch (const TUpdateDownloadError& e) {
            failures += std::string(e.what()) + "; ";
        }
    }
    throw TUpdateDownloadError("no link answered: " + failures);
}

// step must hold a callable function, because unlike progress it is called without a test.
QString TClientUpdate::unpack(const QByteArray& archive, const QString& baseDir, const Step& step) const
{
    // A fresh folder only this user can enter: nobody can plant files in it between the
    // unpacking and the start of the updater. It outlives the client, which the updater needs.
    QTemporaryDir dir(QDir(baseDir).filePath(FolderName + u"-XXXXXX"_s));
    if (!dir.isValid())
        throw TUpdateUnpackError("cannot create a private folder: " + dir.errorString().toStdString());
    dir.setAutoRemove(false);

    const QString archivePath = dir.filePath(ArchiveName);
    QFile file(archivePath);
    // NewOnly refuses an existing file, the size comparison catches a short write, and flush
    // brings out errors on buffered data while they can still be reported.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(archive) != archive.size()
        || !file.flush())
        throw TUpdateUnpackError("cannot save the archive: " + file.errorString().toStdString());
    file.close();
    step(1);
    {
        // The inner block restores the working folder before step 3, and also when extraction
        // throws.
        const CurrentDirScope inside(dir.path());
        step(2);
        extractAll(archivePath);
    }
    step(3);
    QFile::remove(archivePath);

    // The result has the form FolderName-a1B2c3/FolderName/UpdaterName, so the archive must
    // contain that inner folder itself.
    const QString updater = QDir(dir.path()).filePath(FolderName + u'/' + UpdaterName);
    const QFileInfo info(updater);
    // isFile follows symbolic links, so a link has to be refused by a separate test.
    if (!info.isFile() || info.isSymLink())
        throw TUpdateUnpackError("the archive holds no " + (FolderName + u'/' + UpdaterName).toStdString());
    // Archives made elsewhere often carry no execute bit; only our own updater gets one.
    QFile::setPermissions(
        updater, QFile::permissions(updater) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    return updater;
}

void TClientUpdate::startUpdater(const QString& updaterPath, const QString& clientDir)
{
    if (!QFileInfo(updaterPath).isExecutable())
        throw TUpdaterStartError("the updater is missing: " + updaterPath.toStdString());
    QString folder = QDir::toNativeSeparators(clientDir);
    // Adds the separator only if it is missing, so a folder such as a drive root does not end in
    // two.
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    // The detached process lives on after the client exits. The folder is passed as a list
    // element, so blanks in it need no quoting.
    if (!QProcess::startDetached(updaterPath, { folder }))
        throw TUpdaterStartError("the updater did not start: " + updaterPath.toStdString());
}
