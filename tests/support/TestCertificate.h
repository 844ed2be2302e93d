#pragma once

#include <QString>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

// A self-signed certificate for 127.0.0.1 and its key, as PEM files in a private folder that
// lives as long as the object.
class TestCertificate {
public:
    TestCertificate();
    QString certFile() const { return m_dir.filePath(u"cert.pem"_s); }
    QString keyFile() const { return m_dir.filePath(u"key.pem"_s); }

private:
    QTemporaryDir m_dir;
};
