#pragma once

#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace vci::testsupport {

// A certificate authority made for one test run, and certificates it or nobody
// issued, written as PEM files into a folder of the test's own.
class TestPki {
public:
    // The keys of the CA and of what it issues. Wine verifies no Authenticode
    // signature whose certificates are signed with elliptic-curve keys: a PKI
    // for code signing under Wine takes RSA.
    enum class Keys { ellipticCurve, rsa };

    struct Issued {
        std::string certificateFile;
        std::string keyFile;
    };

    struct Request {
        std::string commonName;
        std::vector<std::string> subjectAltNames;  // "DNS:localhost", "IP:127.0.0.1"
        long validFromDays = -1;                    // relative to now
        long validToDays = 30;
        bool selfSigned = false;
        std::string extendedKeyUsage = "serverAuth";
        std::string organisation;  // the subject's O, when given
    };

    explicit TestPki(std::string folder, Keys keys = Keys::ellipticCurve);
    ~TestPki();

    const std::string& getCaFile() const { return caFile; }
    Issued issue(const Request& request) const;

    // A certificate for 127.0.0.1 and localhost issued by the test CA.
    Issued issueLoopback() const;
    // A code-signing certificate (extended key usage codeSigning) issued by the
    // CA, its subject naming the publisher as common name and organisation.
    Issued issueCodeSigning(const std::string& publisher) const;

private:
    std::string folder;
    std::string caFile;
    Keys keys;
    EVP_PKEY* caKey = nullptr;
    X509* caCertificate = nullptr;
};

}  // namespace vci::testsupport
