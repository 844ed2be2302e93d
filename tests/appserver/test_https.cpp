/*
 * Starts a server over TLS with a certificate made on the spot and calls it through a real client.
 * The helper writes the PEM pair into a temporary directory, the server binds with those paths,
 * and one authenticated call must succeed. Plain HTTP to the same port and a bind with a missing
 * key file must both fail.
 */
#include "appserver/demo/DemoData.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/AppServer.h"
#include "support/HangGuard.h"

#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

using namespace Qt::StringLiterals;

namespace {

// A self-signed certificate for 127.0.0.1 and its key, as PEM files.
bool writeCertificate(const QString& certPath, const QString& keyPath)
{
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Offsets are in seconds from now, so the certificate is valid for one hour from its
        // making.
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(
            name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer equals subject, which with signing by its own key makes it self-signed.
        X509_set_issuer_name(cert, name);
        ok = X509_sign(cert, key, EVP_sha256()) > 0;
    }
    FILE* c = ok ? std::fopen(certPath.toLocal8Bit().constData(), "wb") : nullptr;
    FILE* k = ok ? std::fopen(keyPath.toLocal8Bit().constData(), "wb") : nullptr;
    // Reached on failure too: a file that did not open is null, and the && chain stops before
    // writing to it.
    ok = c && k && PEM_write_X509(c, cert)
        && PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
    // Closing flushes the PEM text, so it must happen before the server reads the files.
    if (c)
        std::fclose(c);
    if (k)
        std::fclose(k);
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

} // namespace

TEST(HttpsTest, ServesTheWireOverTlsWithTheGivenCertificate)
{
    // Declared first, so the directory is removed only after the server and storage are destroyed.
    QTemporaryDir dir;
    const QString cert = dir.filePath(u"cert.pem"_s);
    const QString key = dir.filePath(u"key.pem"_s);
    ASSERT_TRUE(writeCertificate(cert, key));

    appserver::ServerConfig config;
    config.passwordIterations = 1000;
    config.accounts = { { u"admin"_s, u"Tls-1"_s } };
    appserver::Storage storage(dir.filePath(u"tls.sqlite"_s));
    appserver::fillDemoData(storage, config);
    appserver::AppServer server(config, storage);
    // Port 0 lets the system pick a free one, and bind returns it for the clients.
    const int port = server.bind(u"127.0.0.1"_s, 0, cert, key);
    server.start();

    httplib::SSLClient client("127.0.0.1", port);
    // No root known to the client signed this certificate, so verification would fail the
    // handshake.
    client.enable_server_certificate_verification(false);
    client.set_read_timeout(std::chrono::milliseconds(HangGuard));
    const std::string credentials = QByteArray("1.0.0.1@kormid@admin:Tls-1").toBase64().toStdString();
    auto res = client.Post("/datasnap/rest/DSAdmin/%22GetPlatformName%22/",
        { { "Authorization", "Basic " + credentials } }, R"({"_parameters":[]})", "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->get_header_value("Pragma").find("dssession="), std::string::npos);

    // Plain http to the TLS port gets no answer.
    httplib::Client plain("127.0.0.1", port);
    auto refused
        = plain.Post("/datasnap/rest/DSAdmin/%22GetPlatformName%22/", R"({"_parameters":[]})", "text/plain");
    EXPECT_TRUE(!refused || refused->status != 200);

    EXPECT_THROW(
        appserver::AppServer(config, storage).bind(u"127.0.0.1"_s, 0, cert, dir.filePath(u"missing.pem"_s)),
        std::runtime_error);
}
