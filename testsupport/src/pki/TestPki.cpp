/*
 * Makes a throwaway certificate authority and issues certificates from it as PEM files. The
 * constructor creates the root key and certificate, which stay in memory to sign what issue()
 * makes later. Each issued certificate gets a fresh key of the same kind as the root's and ends up
 * as a pair of files in the folder. The helpers build the certificate in steps, and signing comes
 * last because the signature covers all fields and extensions.
 */
#include "vci/testsupport/TestPki.h"

#include <atomic>
#include <stdexcept>
#include <utility>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace {

// The caller owns the key and has to free it.
EVP_PKEY* makeKey(vci::testsupport::TestPki::Keys keys) {
    EVP_PKEY* key = keys == vci::testsupport::TestPki::Keys::rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256");
    if (!key) throw std::runtime_error("cannot make a test key");
    return key;
}

// The value is in OpenSSL's configuration syntax, such as "critical,CA:TRUE". The certificate must
// already have its public key, since the "hash" key identifier is computed from it.
void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension) throw std::runtime_error("bad test certificate extension " + value);
    // Position -1 appends. The certificate takes a copy, so the extension is freed here.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// Returns an unsigned certificate without an issuer, owned by the caller. Days count from now: -1
// and 30 make it valid from yesterday for the next 30 days, and a negative toDays makes it already
// expired.
X509* makeCertificate(const std::string& commonName, const std::string& organisation, EVP_PKEY* key, long fromDays,
                      long toDays) {
    // Shared by all authorities in the process. Their roots bear the same name, so distinct
    // serials keep their certificates apart.
    static std::atomic<long> serial{1};
    X509* certificate = X509_new();
    // Versions count from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
    X509_gmtime_adj(X509_getm_notBefore(certificate), fromDays * 86400L);
    X509_gmtime_adj(X509_getm_notAfter(certificate), toDays * 86400L);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    if (!organisation.empty()) {
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(organisation.c_str()), -1, -1, 0);
    }
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return certificate;
}

// The key is written without a passphrase, so whoever loads it needs none.
void writeFiles(const std::string& certificateFile, X509* certificate, const std::string& keyFile, EVP_PKEY* key) {
    FILE* out = std::fopen(certificateFile.c_str(), "w");
    PEM_write_X509(out, certificate);
    std::fclose(out);
    out = std::fopen(keyFile.c_str(), "w");
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
}

}  // namespace

namespace vci::testsupport {

// The folder must exist already, as nothing here creates it.
TestPki::TestPki(std::string dir, Keys keyKind) : folder(std::move(dir)), keys(keyKind) {
    caKey = makeKey(keys);
    caCertificate = makeCertificate("Test Root CA", "", caKey, -1, 30);
    // A root is its own issuer, so subject and issuer names must match and its own key signs it.
    X509_set_issuer_name(caCertificate, X509_get_subject_name(caCertificate));
    addExtension(caCertificate, caCertificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(caCertificate, caCertificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(caCertificate, caCertificate, NID_subject_key_identifier, "hash");
    X509_sign(caCertificate, caKey, EVP_sha256());
    caFile = folder + "/ca.pem";
    writeFiles(caFile, caCertificate, folder + "/ca.key", caKey);
}

TestPki::~TestPki() {
    X509_free(caCertificate);
    EVP_PKEY_free(caKey);
}

// The private key and certificate are freed before returning; the caller gets the paths of the
// files that hold them.
TestPki::Issued TestPki::issue(const Request& request) const {
    EVP_PKEY* key = makeKey(keys);
    X509* certificate =
        makeCertificate(request.commonName, request.organisation, key, request.validFromDays, request.validToDays);
    // Being its own issuer, a self-signed certificate does not chain to ca.pem. The signing key
    // below must follow the same choice.
    X509* issuer = request.selfSigned ? certificate : caCertificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(issuer));
    std::string altNames;
    for (const auto& name : request.subjectAltNames) altNames += (altNames.empty() ? "" : ",") + name;
    if (!altNames.empty()) addExtension(certificate, issuer, NID_subject_alt_name, altNames);
    if (request.extendedKeyUsage == "codeSigning") {
        addExtension(certificate, issuer, NID_basic_constraints, "CA:FALSE");
        addExtension(certificate, issuer, NID_key_usage, "critical,digitalSignature");
    }
    addExtension(certificate, issuer, NID_ext_key_usage, request.extendedKeyUsage);
    X509_sign(certificate, request.selfSigned ? key : caKey, EVP_sha256());

    // Counted across the whole process, so two authorities using one folder do not overwrite each
    // other's issued files: cert0, cert1 and so on.
    static std::atomic<int> counter{0};
    const std::string stem = folder + "/cert" + std::to_string(counter++);
    Issued issued{stem + ".pem", stem + ".key"};
    writeFiles(issued.certificateFile, certificate, issued.keyFile, key);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return issued;
}

TestPki::Issued TestPki::issueLoopback() const {
    // Listed both as address and as host name, so a client can connect by either one.
    return issue({"127.0.0.1", {"IP:127.0.0.1", "DNS:localhost"}});
}

TestPki::Issued TestPki::issueCodeSigning(const std::string& publisher) const {
    Request request;
    request.commonName = publisher;
    request.organisation = publisher;
    request.extendedKeyUsage = "codeSigning";
    return issue(request);
}

}  // namespace vci::testsupport
