/*
 * Tests the trust store on certificates from a test authority, reached through SSL_CERT_FILE and
 * SSL_CERT_DIR so that the machine's own roots stay out of the counts. The fixture owns the
 * temporary folder, the authority and the two variables. Each test calls useStore first, because
 * the variables are read when addSystemCertificates runs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <openssl/ssl.h>

#include "foundation/certificates/TrustStore.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"
#include "vci/testsupport/TemporaryFolder.h"
#include "vci/testsupport/TestPki.h"

namespace fc = foundation::certificates;
namespace fs = std::filesystem;
using vci::testsupport::ScopedEnvironmentVariable;
using vci::testsupport::TemporaryFolder;
using vci::testsupport::TestPki;

namespace {

class TrustStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder / "empty");
        pki = std::make_unique<TestPki>(folder.string());
    }
    void TearDown() override { pki.reset(); }
    // Replaces both variables together. They are optional members because their values are known
    // only inside a test, and as members they last until the fixture is destroyed.
    void useStore(const std::string& file, const std::string& dir) {
        certificateFile.emplace("SSL_CERT_FILE", file);
        certificateFolder.emplace("SSL_CERT_DIR", dir);
    }

    TemporaryFolder temporary;
    // Initialised from temporary, which must therefore stay declared above it. Members are
    // destroyed in reverse order, so the folder's owner goes last.
    fs::path folder = temporary.directory();
    std::unique_ptr<TestPki> pki;
    std::optional<ScopedEnvironmentVariable> certificateFile;
    std::optional<ScopedEnvironmentVariable> certificateFolder;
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
    // Two hashed names with one certificate give a size of 1 through the duplicate check;
    // other.pem would make it 2 if its name were accepted.
    fs::copy_file(pki->getCaFile(), folder / "certs" / "0a1b2c3d.0");
    fs::copy_file(pki->getCaFile(), folder / "certs" / "0a1b2c3d.1");
    fs::copy_file(other.certificateFile, folder / "certs" / "other.pem");
    // The missing file and the empty folder add nothing and must not stop the search from reaching
    // the second folder after the colon.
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
    EXPECT_NO_THROW(store.addSystemCertificates(fc::TrustStore::Usage::ServerAuthentication, true));
}

TEST_F(TrustStoreTest, AttachedCertificatesOutliveTheStore) {
    useStore(pki->getCaFile(), (folder / "empty").string());
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    {
        fc::TrustStore store;
        store.addSystemCertificates(fc::TrustStore::Usage::ServerAuthentication, false);
        fc::attachTrustStoreToSSLCTX(store, context);
        // Attaching again must leave one certificate in the context. The count follows the end of
        // the store's scope, so it also shows that the certificate outlives the store.
        fc::attachTrustStoreToSSLCTX(store, context);
    }
    STACK_OF(X509)* certificates = X509_STORE_get1_all_certs(SSL_CTX_get_cert_store(context));
    EXPECT_EQ(sk_X509_num(certificates), 1);
    sk_X509_pop_free(certificates, X509_free);
    SSL_CTX_free(context);
    // A null context is refused before the store is looked at, so an empty store is enough here.
    EXPECT_THROW(fc::attachTrustStoreToSSLCTX(fc::TrustStore(), nullptr), fc::TrustStoreException);
}

}  // namespace
