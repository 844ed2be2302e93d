#pragma once

#include "support/HangGuard.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <archive.h>
#include <archive_entry.h>
#include <string>
#include <vector>

// Update archives built in memory, and the updater's trace, for the online update's tests.
struct ZipEntry {
    std::string path;
    std::string content;
    std::string symlinkTarget; // non-empty: a symbolic link
};

inline QByteArray makeZip(const std::vector<ZipEntry>& entries)
{
    std::vector<char> buffer(1 << 20);
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
    for (const ZipEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        if (e.symlinkTarget.empty()) {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, la_int64_t(e.content.size()));
        } else {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, e.symlinkTarget.c_str());
        }
        archive_write_header(a, entry);
        if (!e.content.empty())
            archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    return QByteArray(buffer.data(), qsizetype(used));
}

inline const std::string UpdaterPath = "KormidClientUpdate/KormidClientUpdater";

// A shell updater that writes its argument into the marker file.
inline std::string updaterScript(const QString& marker)
{
    return "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker.toStdString() + ".part' && mv '"
        + marker.toStdString() + ".part' '" + marker.toStdString() + "'\n";
}

// The updater runs detached: wait for its trace rather than for a fixed time.
inline QByteArray waitForMarker(const QString& marker)
{
    const QDeadlineTimer hang(HangGuard);
    while (!QFile::exists(marker) && !hang.hasExpired())
        QThread::msleep(10);
    QFile out(marker);
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}
