/*
 * Checks two promises of the trust store: loading the system's root certificates again does not
 * make it grow, and a certificate handed to an OpenSSL context stays there after the store object
 * has been destroyed.
 */
#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include "foundation/certificates/TrustStore.h"
#include "vci/testsupport/TemporaryFolder.h"
#include "vci/testsupport/TestPki.h"

namespace fc = foundation::certificates;
using vci::testsupport::TemporaryFolder;
using vci::testsupport::TestPki;

namespace {

// The system's root store is never empty on a working system (Wine fills it from
// the host's roots); reading it twice adds nothing.
TEST(TrustStoreTest, ReadsTheSystemRootStoreWithoutDuplicates) {
    fc::TrustStore store;
    store.addSystemCertificates(fc::TrustStore::Usage::ServerAuthentication, false);
    const std::size_t first = store.size();
    EXPECT_GT(first, 0u);
    store.addSystemCertificates(fc::TrustStore::Usage::ServerAuthentication, false);
    EXPECT_EQ(store.size(), first);
}

TEST(TrustStoreTest, AttachedCertificatesOutliveTheStore) {
    TemporaryFolder temporary;
    TestPki pki(temporary.directory().string());
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    {
        fc::TrustStore store;
        EXPECT_EQ(store.addCertificatesFromFile(pki.getCaFile()), 1u);
        fc::attachTrustStoreToSSLCTX(store, context);
        // Attaching the same store again must not list its certificate twice, so the count below
        // stays 1.
        fc::attachTrustStoreToSSLCTX(store, context);
    }
    // The get1 call returns a new stack with its own certificate references, so both are released
    // here, separately from the context.
    STACK_OF(X509)* certificates = X509_STORE_get1_all_certs(SSL_CTX_get_cert_store(context));
    EXPECT_EQ(sk_X509_num(certificates), 1);
    sk_X509_pop_free(certificates, X509_free);
    SSL_CTX_free(context);
}

}  // namespace
