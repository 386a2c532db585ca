/*
 * Checks that a signature is accepted only for the right archive, key, file name and version, and
 * that each refusal gives its own reason. The fixture writes a small archive and holds two
 * signers: release, whose public key is the configured one, and other, which stands for a foreign
 * key. Tests sign a file with a trusted comment that binds name and version, run the verifier, and
 * compare the outcome as a string, either the exception's text or "accepted". The last test
 * supplies a digest computed beforehand in place of one taken from the file.
 */
#include <gtest/gtest.h>

#include <functional>

#include "vci/SignatureVerifier.h"
#include "vci/VciConstants.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/TemporaryFolder.h"
#include "vci/testsupport/TestSigner.h"

using vci::testsupport::TemporaryFolder;
using vci::testsupport::TestSigner;
using vci::testsupport::readFile;

using vci::SignatureException;
using vci::SignatureVerifier;

class SignatureVerifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const char bytes[] = "PK\3\4 archive bytes \0\1\2";
        // The content holds a zero byte, so its length is given explicitly: 22 bytes, the literal
        // without its terminator. Building the string from the pointer alone would stop after 19.
        archive = folder.writeFile("linux64.zip", std::string(bytes, sizeof bytes - 1));
        key = release.publicKeyLine();
    }

    // Signs with the release key unless another signer is given, and returns the path of the
    // signature. That file lies beside the signed one, so signing the same file again replaces the
    // earlier signature.
    std::string sign(const std::string& file, const std::string& comment, const TestSigner* signer = nullptr,
                     TestSigner::Algorithm algorithm = TestSigner::Algorithm::Prehashed) {
        return (signer ? *signer : release).signFile(file, comment, algorithm);
    }

    // The verifier is constructed inside the try block, so a bad key is reported the same way
    // whether the constructor or verify() refuses it. Exceptions of other types are not caught and
    // fail the test.
    std::string failureOf(const std::string& signature, const std::string& publicKey, const std::string& name = "linux64.zip",
                          const std::string& version = "1.9.0.0") {
        try {
            SignatureVerifier(publicKey).verify(archive, signature, name, version);
        } catch (const SignatureException& error) {
            return error.what();
        }
        return "accepted";
    }

    TemporaryFolder folder;
    TestSigner release;
    TestSigner other;
    std::string archive;
    std::string key;
};

TEST_F(SignatureVerifierTest, AcceptsPrehashedAndLegacySignaturesBoundToFileAndVersion) {
    const std::string comment = SignatureVerifier::trustedComment("linux64.zip", "1.9.0.0");
    EXPECT_EQ(failureOf(sign(archive, comment), key), "accepted");
    EXPECT_EQ(failureOf(sign(archive, comment, nullptr, TestSigner::Algorithm::Legacy), key), "accepted");
}

TEST_F(SignatureVerifierTest, ReadsArchiveAndSignatureBelowANonAsciiFolder) {
    const std::string named = vci::testsupport::NON_ASCII_NAME;
    const std::string bytes = readFile(archive);
    const std::string comment = SignatureVerifier::trustedComment("linux64.zip", "1.9.0.0");
    // Both forms are tried because they take in the archive differently: one signs a digest of it,
    // the other the content itself.
    for (const auto algorithm : {TestSigner::Algorithm::Prehashed, TestSigner::Algorithm::Legacy}) {
        const std::string copy = folder.writeFile(named + "/linux64.zip", bytes);
        const std::string signature =
            folder.writeFile(named + "/linux64.zip" + vci::SIGNATURE_SUFFIX, release.signature(bytes, comment, algorithm));
        EXPECT_NO_THROW(SignatureVerifier(key).verify(copy, signature, "linux64.zip", "1.9.0.0"));
    }
}

TEST_F(SignatureVerifierTest, RefusesWhatIsNotThisArchiveOfThisRelease) {
    const std::string good = SignatureVerifier::trustedComment("linux64.zip", "1.9.0.0");
    const std::string signature = sign(archive, good);
    // Read before the cases run, because some of them sign the archive again and thereby replace
    // this file.
    const std::string signatureText = readFile(signature);

    const std::string otherArchive = folder.writeFile("common.zip", "other bytes");
    // This signature is valid for common.zip in both content and comment. Checked against
    // linux64.zip, the reason must be the mismatch of content, which is therefore reported before
    // the differing file name.
    const std::string foreign = sign(otherArchive, SignatureVerifier::trustedComment("common.zip", "1.9.0.0"));

    struct Case {
        const char* what;
        // Deferred until the case's turn, since the cases write files that others use. Signing or
        // editing while the table is built would mix them up.
        std::function<std::string()> attempt;
        std::string reason;
    };
    const Case cases[] = {
        {"no key in the build", [&] { return failureOf(signature, ""); }, "no signing key is configured"},
        {"malformed key", [&] { return failureOf(signature, "not-a-key"); }, "the configured signing key is malformed"},
        {"missing signature", [&] { return failureOf(folder.join("none.minisig"), key); },
         "the signature file is missing or unreadable"},
        {"another key", [&] { return failureOf(sign(archive, good, &other), key); },
         "the signature was made with another key"},
        {"signature of another archive", [&] { return failureOf(foreign, key); }, "the signature does not match the file"},
        {"another release", [&] { return failureOf(sign(archive, SignatureVerifier::trustedComment("linux64.zip", "1.8.0.0")), key); },
         "the signature is for version 1.8.0.0, not 1.9.0.0"},
        {"another file name", [&] { return failureOf(sign(archive, SignatureVerifier::trustedComment("common.zip", "1.9.0.0")), key); },
         "the signature is for file common.zip, not linux64.zip"},
        {"flipped comment byte", [&] {
             std::string text = signatureText;
             // "version:" is 8 characters long, so this replaces the 1 and the comment claims
             // 2.9.0.0. The expected reason is the comment's own signature, not the version, so
             // the comment is authenticated before its values are compared.
             text[text.find("version:1.9") + 8] = '2';
             folder.writeFile("edited.minisig", text);
             return failureOf(folder.join("edited.minisig"), key);
         },
         "the trusted comment is not signed by the key"},
        {"truncated signature file", [&] {
             folder.writeFile("short.minisig", signatureText.substr(0, signatureText.find("trusted comment:")));
             return failureOf(folder.join("short.minisig"), key);
         },
         "the signature file is malformed"},
        {"flipped archive byte", [&] {
             std::string bytes = readFile(archive);
             // Byte 5 is the 'a' of "archive", which becomes a backquote while the length stays
             // the same. The fixture's archive is overwritten for good, so this case has to remain
             // the last in the table.
             bytes[5] ^= 0x01;
             folder.writeFile("linux64.zip", bytes);
             return failureOf(signature, key);
         },
         "the signature does not match the file"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.attempt(), c.reason) << c.what;
}

TEST_F(SignatureVerifierTest, SignedVersionIsTheCommentsVersionOrEmpty) {
    EXPECT_EQ(SignatureVerifier::signedVersion(sign(archive, SignatureVerifier::trustedComment("linux64.zip", "9.1.0.0"))),
              "9.1.0.0");
    // A line break written on another system is not part of the version.
    std::string text = readFile(archive + ".minisig");
    // After the insertion the line feed stands at at + 1, so the search resumes at at + 2.
    // Resuming any earlier would find the same line feed again and never end.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.insert(at, "\r");
    EXPECT_EQ(SignatureVerifier::signedVersion(folder.writeFile("crlf.minisig", text)), "9.1.0.0");

    // No version is reported as an empty string and not as an exception, whether the comment lacks
    // one, the file is missing, or the text has a version but not the form of a signature file.
    EXPECT_EQ(SignatureVerifier::signedVersion(sign(archive, "file:linux64.zip")), "");
    EXPECT_EQ(SignatureVerifier::signedVersion(folder.join("none.minisig")), "");
    EXPECT_EQ(SignatureVerifier::signedVersion(folder.writeFile("junk.minisig", "trusted comment: version:9\n")), "");
}

// A digest taken while the archive arrived, in pieces and after a false start,
// decides a prehashed check without the file: it is the digest that is checked,
// not what lies on disk. The legacy form signs the content and reads the file.
TEST_F(SignatureVerifierTest, DigestTakenWhileArrivingDecidesAPrehashedCheck) {
    const std::string comment = SignatureVerifier::trustedComment("linux64.zip", "1.9.0.0");
    const std::string bytes = readFile(archive);
    // The 17 bytes fed first must be forgotten by restart(), or the value would not match the
    // archive. Splitting the content at byte 7 shows that the digest does not depend on how the
    // pieces are cut.
    const auto digestOf = [](const std::string& first, const std::string& rest) {
        vci::ArchiveDigest digest;
        digest.update("a redirect's body", 17);
        digest.restart();
        digest.update(first.data(), first.size());
        digest.update(rest.data(), rest.size());
        return digest.value();
    };
    const auto arrived = digestOf(bytes.substr(0, 7), bytes.substr(7));
    const auto otherBytes = digestOf("other", " bytes");
    const auto outcome = [&](const std::string& signature, const std::vector<unsigned char>& digest) {
        try {
            SignatureVerifier(key).verify(archive, digest, signature, "linux64.zip", "1.9.0.0");
        } catch (const SignatureException& error) {
            return std::string(error.what());
        }
        return std::string("accepted");
    };

    // Both signatures are needed side by side, so each gets a path of its own; the default path
    // would let the second replace the first.
    const std::string prehashed = release.signFile(archive, comment, TestSigner::Algorithm::Prehashed, folder.join("p.minisig"));
    const std::string legacy = release.signFile(archive, comment, TestSigner::Algorithm::Legacy, folder.join("l.minisig"));
    EXPECT_EQ(outcome(prehashed, arrived), "accepted");
    EXPECT_EQ(outcome(prehashed, otherBytes), "the signature does not match the file");
    // The legacy form ignores the wrong digest, and the file on disk is still the signed one. This
    // has to run before the archive is replaced below, after which the two forms swap outcomes.
    EXPECT_EQ(outcome(legacy, otherBytes), "accepted");
    folder.writeFile("linux64.zip", "replaced after the download");
    EXPECT_EQ(outcome(prehashed, arrived), "accepted");
    EXPECT_EQ(outcome(legacy, arrived), "the signature does not match the file");
}
