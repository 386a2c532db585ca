/*
 * Gathers root certificates from PEM files and DER data into one list without duplicates, then
 * adds them to a TLS context. Both sources end in add, which takes over each certificate.
 * Attaching works on the list as it stands, so certificates gathered later need another attach.
 */
#include "foundation/certificates/TrustStore.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "SystemCertificates.h"

namespace foundation {
namespace certificates {

TrustStore::TrustStore() = default;

TrustStore::~TrustStore() = default;

// Owns the certificate from here on: a duplicate is freed at once, so the caller must not use the
// pointer after a false result.
bool TrustStore::add(X509* certificate) {
    for (const auto& known : certificates) {
        if (X509_cmp(known.get(), certificate) == 0) {
            X509_free(certificate);
            return false;
        }
    }
    certificates.emplace_back(certificate);
    return true;
}

std::size_t TrustStore::addCertificatesFromFile(const std::string& path) {
    std::size_t added = 0;
    BIO* file = BIO_new_file(path.c_str(), "r");
    if (file) {
        while (X509* certificate = PEM_read_bio_X509_AUX(file, nullptr, nullptr, nullptr)) {
            if (add(certificate)) ++added;
        }
        BIO_free(file);
    }
    // The end of the file, or an unreadable one, leaves an entry in OpenSSL's
    // error queue that a later TLS call on this thread would misread as its own.
    ERR_clear_error();
    return added;
}

void TrustStore::addSystemCertificates(Usage wantedUsage, bool allowEmpty) {
    usage = wantedUsage;
    const SystemCertificates system = systemCertificates();
    for (const auto& path : system.files) addCertificatesFromFile(path);
    for (const auto& encoded : system.encoded) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(encoded.data());
        // d2i_X509 moves the pointer it is given, hence the local copy. Data it cannot decode
        // gives null and is skipped.
        if (X509* certificate = d2i_X509(nullptr, &bytes, static_cast<long>(encoded.size()))) add(certificate);
    }
    ERR_clear_error();
    // Counts the whole list, so certificates added from a file earlier also prevent the exception.
    if (certificates.empty() && !allowEmpty)
        throw TrustStoreException("No trusted root certificates were found on this system");
}

void attachTrustStoreToSSLCTX(const TrustStore& store, SSL_CTX* context) {
    if (!context) throw TrustStoreException("No TLS context to attach the trust store to");
    X509_STORE* target = SSL_CTX_get_cert_store(context);
    if (!target) throw TrustStoreException("The TLS context has no certificate store");
    for (const auto& certificate : store.certificates) {
        if (X509_STORE_add_cert(target, certificate.get()) != 1) {
            ERR_clear_error();
            // Already present is fine; anything else leaves the store incomplete.
            bool present = false;
            // The returned list holds its own references, so both the list and its elements are
            // released below. A null list leaves present false and ends in the exception.
            STACK_OF(X509)* known = X509_STORE_get1_all_certs(target);
            for (int i = 0; known && i < sk_X509_num(known) && !present; ++i)
                present = X509_cmp(sk_X509_value(known, i), certificate.get()) == 0;
            sk_X509_pop_free(known, X509_free);
            if (!present) throw TrustStoreException("A trusted certificate could not be added to the TLS context");
        }
    }
    X509_STORE_set_purpose(target, store.getUsage() == TrustStore::Usage::ServerAuthentication
                                        ? X509_PURPOSE_SSL_SERVER
                                        : X509_PURPOSE_SSL_CLIENT);
}

}  // namespace certificates
}  // namespace foundation
