#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "foundation/certificates/Export.h"
#include "foundation/certificates/TrustStoreException.h"

namespace foundation {
namespace certificates {

// A set of trusted root certificates, gathered once and handed to TLS contexts.
class QFFLCERTIFICATES_EXPORT TrustStore {
public:
    enum class Usage {
        ServerAuthentication,
        ClientAuthentication,
    };

    TrustStore();
    ~TrustStore();
    TrustStore(const TrustStore&) = delete;
    TrustStore& operator=(const TrustStore&) = delete;

    // Adds the certificates the operating system trusts. On Linux that is what
    // OpenSSL trusts by default: the file named by SSL_CERT_FILE (else OpenSSL's
    // default file) and the hashed certificates in the folders of SSL_CERT_DIR
    // (else OpenSSL's default folder); on Windows, the certificates of the system's
    // root store. Throws TrustStoreException when nothing
    // was found, unless allowEmpty.
    void addSystemCertificates(Usage usage, bool allowEmpty);

    // Adds every certificate of a PEM file; returns how many were new.
    std::size_t addCertificatesFromFile(const std::string& path);

    std::size_t size() const { return certificates.size(); }
    Usage getUsage() const { return usage; }

private:
    friend void attachTrustStoreToSSLCTX(const TrustStore& store, SSL_CTX* context);

    bool add(X509* certificate);

    struct X509Deleter {
        void operator()(X509* certificate) const { X509_free(certificate); }
    };
    std::vector<std::unique_ptr<X509, X509Deleter>> certificates;
    Usage usage = Usage::ServerAuthentication;
};

// Puts the store's certificates into the context's verification store; the
// context keeps them after the trust store is gone.
QFFLCERTIFICATES_EXPORT void attachTrustStoreToSSLCTX(const TrustStore& store, SSL_CTX* context);

}  // namespace certificates
}  // namespace foundation
