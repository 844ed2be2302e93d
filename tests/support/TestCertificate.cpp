/*
 * Makes a fresh P-256 key and a certificate signed with that same key, then writes both as PEM
 * files into the object's temporary folder. The OpenSSL objects sit in owning pointers, so a check
 * that throws midway still frees them. The signature comes after all fields and extensions because
 * it covers them: a field changed later would make it invalid.
 */
#include "support/TestCertificate.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace {

template <class T, void (*Free)(T*)> struct Release {
    void operator()(T* p) const { Free(p); }
};
template <class T, void (*Free)(T*)> using Owned = std::unique_ptr<T, Release<T, Free>>;

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

void writePem(const QString& path, const std::function<int(FILE*)>& write)
{
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
    check(f != nullptr, "cannot create a PEM file");
    const int ok = write(f);
    // Closed before the result is checked, since check throws and would leave the file open.
    std::fclose(f);
    check(ok == 1, "cannot write a PEM file");
}

} // namespace

TestCertificate::TestCertificate()
{
    check(m_dir.isValid(), "no temporary folder");
    Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    check(key != nullptr, "no key");

    Owned<X509, X509_free> cert(X509_new());
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from one hour ago to 24 hours ahead, so a clock slightly behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    // A client that connects by IP address compares it with the alternative name; CA:TRUE lets the
    // certificate stand as its own root.
    for (const auto& [nid, value] : { std::pair { NID_subject_alt_name, "IP:127.0.0.1" },
             std::pair { NID_basic_constraints, "critical,CA:TRUE" } }) {
        Owned<X509_EXTENSION, X509_EXTENSION_free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
        check(ext != nullptr && X509_add_ext(cert.get(), ext.get(), -1) == 1, "no extension");
    }
    check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "cannot sign");

    writePem(certFile(), [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
    writePem(keyFile(),
        [&](FILE* f) { return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
}
