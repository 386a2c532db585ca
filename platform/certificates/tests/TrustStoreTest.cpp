/*
 * Tests the trust store with certificates made in a temporary folder, with OpenSSL's environment
 * variables pointing there instead of at the machine's own roots. SetUp makes the folder and the
 * test authority, and each test calls useStore before it fills a store. TearDown drops the
 * authority before it removes the folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <openssl/ssl.h>

#include "TestPki.h"
#include "foundation/certificates/TrustStore.h"

namespace fc = foundation::certificates;
namespace fs = std::filesystem;

namespace {

class TrustStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("truststore-" + std::to_string(::getpid()));
        fs::create_directories(folder / "empty");
        pki = std::make_unique<TestPki>(folder.string());
    }
    void TearDown() override {
        pki.reset();
        fs::remove_all(folder);
    }
    // Sets both variables, since one left alone could bring in the machine's certificates and
    // upset the exact counts.
    void useStore(const std::string& file, const std::string& dir) {
        setenv("SSL_CERT_FILE", file.c_str(), 1);
        setenv("SSL_CERT_DIR", dir.c_str(), 1);
    }

    fs::path folder;
    std::unique_ptr<TestPki> pki;
};

TEST_F(TrustStoreTest, ReadsTheFileNamedBySslCertFile) {
    useStore(pki->getCaFile(), (folder / "empty").string());
    fc::TrustStore store;
    store.addSystemCertificates(fc::TrustStore::Usage::ServerAuthentication, false);
    EXPECT_EQ(store.size(), 1u);
}

TEST_F(TrustStoreTest, ReadsOnlyHashedNamesInSslCertDirAndSkipsDuplicates) {
    const auto other = pki->issue({"Other", {}, -1, 30, true});
    fs::create_directories(folder / "certs");
    // Both hashed names hold the same certificate and count once. The different one in other.pem
    // has no hashed name; reading it would make the size 2.
    fs::copy_file(pki->getCaFile(), folder / "certs" / "0a1b2c3d.0");
    fs::copy_file(pki->getCaFile(), folder / "certs" / "0a1b2c3d.1");
    fs::copy_file(other.certificateFile, folder / "certs" / "other.pem");
    useStore((folder / "missing.pem").string(), (folder / "empty").string() + ":" + (folder / "certs").string());
    fc::TrustStore store;
    store.addSystemCertificates(fc::TrustStore::Usage::ServerAuthentication, false);
    EXPECT_EQ(store.size(), 1u);
}

TEST_F(TrustStoreTest, NothingTrustedIsAnErrorUnlessAllowed) {
    useStore((folder / "missing.pem").string(), (folder / "empty").string());
    fc::TrustStore store;
    EXPECT_THROW(store.addSystemCertificates(fc::TrustStore::Usage::ServerAuthentication, false),
                 fc::TrustStoreException);
    // The same store is still empty after the exception, so this call differs only in allowEmpty.
    EXPECT_NO_THROW(store.addSystemCertificates(fc::TrustStore::Usage::ServerAuthentication, true));
}

TEST_F(TrustStoreTest, AttachedCertificatesOutliveTheStore) {
    useStore(pki->getCaFile(), (folder / "empty").string());
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    {
        fc::TrustStore store;
        store.addSystemCertificates(fc::TrustStore::Usage::ServerAuthentication, false);
        fc::attachTrustStoreToSSLCTX(store, context);
        // A second attach must neither throw nor add a second copy. The count is taken after the
        // store's scope has ended, so it shows that the context keeps its own reference.
        fc::attachTrustStoreToSSLCTX(store, context);
    }
    STACK_OF(X509)* certificates = X509_STORE_get1_all_certs(SSL_CTX_get_cert_store(context));
    EXPECT_EQ(sk_X509_num(certificates), 1);
    sk_X509_pop_free(certificates, X509_free);
    SSL_CTX_free(context);
    EXPECT_THROW(fc::attachTrustStoreToSSLCTX(fc::TrustStore(), nullptr), fc::TrustStoreException);
}

}  // namespace
