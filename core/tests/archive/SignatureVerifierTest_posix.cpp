#include <gtest/gtest.h>

#include <cstdlib>

#include "vci/SignatureVerifier.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/TemporaryFolder.h"
#include "vci/testsupport/TestSigner.h"

using vci::SignatureVerifier;
using vci::testsupport::TemporaryFolder;
using vci::testsupport::TestSigner;
using vci::testsupport::readFile;

namespace {

// Runs the release packaging's signing tool; its standard output lands in `output`.
int tool(const std::string& arguments, const std::string& output = "/dev/null") {
    return std::system(("minisign " + arguments + " > '" + output + "' 2>&1").c_str());
}

}  // namespace

// The tests sign with TestSigner so that they run where the signing tool does
// not; these cases keep its files and the tool's interchangeable both ways.
TEST(TestSignerFormatTest, TheSigningToolAndTheTestSignerAcceptEachOther) {
    TemporaryFolder folder;
    static const char bytes[] = "PK\3\4 bytes \0\1\2";
    const std::string archive = folder.writeFile("linux64.zip", std::string(bytes, sizeof bytes - 1));
    const std::string comment = SignatureVerifier::trustedComment("linux64.zip", "1.9.0.0");

    const TestSigner signer;
    const std::string publicKeyFile = folder.writeFile("signer.pub", signer.publicKeyFile());
    for (const auto algorithm : {TestSigner::Algorithm::Prehashed, TestSigner::Algorithm::Legacy}) {
        const std::string signature = signer.signFile(archive, comment, algorithm);
        const std::string output = folder.join("verified.txt");
        EXPECT_EQ(tool("-V -Q -p '" + publicKeyFile + "' -m '" + archive + "' -x '" + signature + "'", output), 0)
            << readFile(signature);
        EXPECT_EQ(readFile(output), comment + "\n");
    }

    ASSERT_EQ(tool("-G -W -p '" + folder.join("tool.pub") + "' -s '" + folder.join("tool.sec") + "'"), 0);
    const std::string toolKeyFile = readFile(folder.join("tool.pub"));
    const std::string toolKey = toolKeyFile.substr(toolKeyFile.find('\n') + 1, 56);
    for (const std::string legacy : {"", "-l"}) {
        const std::string signature = folder.join("tool" + legacy + ".minisig");
        ASSERT_EQ(tool("-S " + legacy + " -s '" + folder.join("tool.sec") + "' -m '" + archive + "' -x '" + signature +
                       "' -t '" + comment + "'"),
                  0);
        EXPECT_NO_THROW(SignatureVerifier(toolKey).verify(archive, signature, "linux64.zip", "1.9.0.0")) << legacy;
    }
}
