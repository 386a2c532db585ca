/*
 * Tampers with archives, signatures or keys and checks that the installer stops with exit code 99,
 * logs why and starts nothing of the release. The parameterized test makes a release, applies one
 * table entry, restates the release and only then runs a first installation. A separate test
 * installs a good version first, then damages a newer installer archive and checks that the
 * running connector is left alone.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <Poco/File.h>

#include "EndToEndWorld.h"
#include "vci/constants/LogTexts.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/TextSearch.h"

using vci::testsupport::contains;
using vci::testsupport::readFile;

namespace {

// Inverts the lowest bit of the byte at half the size plus the offset: a 10-byte file changes at
// index 5 and keeps its length. The file must not be empty.
void flipByte(const std::string& file, std::size_t offsetFromMiddle = 0) {
    std::string bytes = readFile(file);
    bytes[bytes.size() / 2 + offsetFromMiddle] ^= 0x01;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// One way of serving or finding an archive that is not what this build may run.
struct Tampering {
    // Ends the generated test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::function<void(EndToEndWorld&, const std::string& release)> apply;
    const char* reason;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Tampering; without it a failure would print the struct's raw bytes.
void PrintTo(const Tampering& tampering, std::ostream* out) { *out << tampering.name; }

const Tampering TAMPERINGS[] = {
    {"MissingSignature",
     [](EndToEndWorld&, const std::string& release) { Poco::File(release + "/linux64.zip.minisig").remove(); },
     "the signature file is missing or unreadable"},
    {"SignedByAnotherKey",
     [](EndToEndWorld& world, const std::string& release) {
         std::system(("minisign -G -W -p '" + world.path("keys/other.pub") + "' -s '" + world.path("keys/other.sec") +
                      "' > /dev/null 2>&1").c_str());
         const std::string comment = readFile(release + "/linux64.zip.minisig");
         const auto start = comment.find("trusted comment: ") + 17;
         EndToEndWorld::sign(release + "/linux64.zip", world.path("keys/other.sec"),
                             comment.substr(start, comment.find('\n', start) - start));
     },
     "the signature was made with another key"},
    {"FlippedArchiveByte", [](EndToEndWorld&, const std::string& release) { flipByte(release + "/linux64.zip"); },
     "the signature does not match the file"},
    {"FlippedTrustedCommentByte",
     [](EndToEndWorld&, const std::string& release) {
         const std::string file = release + "/linux64.zip.minisig";
         std::string text = readFile(file);
         // The character right after the 8 of "version:" changes. A digit there stays a digit, as
         // '9' (0x39) becomes '8' (0x38), so the comment remains well formed.
         text[text.find("version:") + 8] ^= 0x01;
         std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
     },
     "the trusted comment is not signed by the key"},
    {"SignatureOfAnotherArchive",
     [](EndToEndWorld&, const std::string& release) {
         // This signature is intact and belongs to the same release; what gives it away is that it
         // does not match the content of linux64.zip.
         Poco::File(release + "/common.zip.minisig").copyTo(release + "/linux64.zip.minisig");
     },
     "the signature does not match the file"},
    {"PackageOfAnotherRelease",
     [](EndToEndWorld& world, const std::string& release) {
         // A genuine, signed package of another connector version served in its place.
         const std::string other = world.makeRelease("9.9.9.9", "9.9.9.9");
         // Archive and signature move together, so they still match; the version in the signature
         // is what gives them away.
         for (const char* file : {"linux64.zip", "linux64.zip.minisig"}) {
             Poco::File(other + "/" + file).copyTo(release + "/" + file);
         }
         Poco::File(other).remove(true);
     },
     "the signature is for version 9.9.9.9"},
    {"InstallerArchivePlantedInTheDownloadFolder",
     [](EndToEndWorld& world, const std::string& release) {
         // The folder is named after the version the test wrote to built-installer before calling
         // apply.
         const std::string planted = world.path("downloads/v" + readFile(world.path("built-installer")));
         Poco::File(planted).createDirectories();
         Poco::File(release + "/vespraconnectorinstaller.zip").copyTo(planted + "/vespraconnectorinstaller.zip");
         flipByte(planted + "/vespraconnectorinstaller.zip");
     },
     "the signature does not match the file"},
    {"BuildWithoutKey", [](EndToEndWorld& world, const std::string&) { world.setBuildPublicKey(""); },
     "no signing key is configured"},
};

}  // namespace

// Archives that are not exactly what the maker signed for this release are
// refused before anything of them is unpacked or run.
class SignedDownloadTest : public ::testing::TestWithParam<Tampering> {
protected:
    EndToEndWorld world;
};

TEST_P(SignedDownloadTest, RefusesAFirstInstallationFromTamperedArchives) {
    const std::string release = world.makeRelease(world.builtConnectorVersion(), world.builtInstallerVersion());
    // The temporary stream is closed at the end of the statement, so the file is complete when
    // apply reads it.
    std::ofstream(world.path("built-installer")) << world.builtInstallerVersion();
    GetParam().apply(world, release);
    // The statement tells the truth about the tampered files: the signatures
    // must refuse them on their own.
    world.restate(release);
    world.startService();

    const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent", "-downloadroot", world.path("downloads")});
    EXPECT_EQ(run.exitCode, 99) << run.err << world.log();
    EXPECT_TRUE(contains(run.err, "An unexpected error has occurred.")) << run.err;
    const std::string log = world.log();
    // A build without a key refuses the release's statement before any archive.
    EXPECT_TRUE(contains(log, "Signature check failed for ") || contains(log, vci::STATEMENT_REFUSED)) << log;
    // Exit code and message are the same for all entries, so this text shows that the intended
    // check refused.
    EXPECT_TRUE(contains(log, GetParam().reason)) << log;
    const std::string location = world.location(world.builtConnectorVersion());
    EXPECT_FALSE(EndToEndWorld::exists(location + "/vci/bin")) << "installer files were unpacked";
    EXPECT_EQ(world.connectorPid(world.builtConnectorVersion()), 0) << "a connector was started";
}

INSTANTIATE_TEST_SUITE_P(Tamperings, SignedDownloadTest, ::testing::ValuesIn(TAMPERINGS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SignedHandOverTest, TamperedNewerInstallerIsNotRunAndThePreviousVersionKeepsRunning) {
    EndToEndWorld world;
    world.makeRelease(world.builtConnectorVersion(), world.builtInstallerVersion());
    world.startService();
    ASSERT_EQ(world.runInstaller({"-mode", "silent"}).exitCode, 0) << world.log();
    const int running = world.waitForConnector(world.builtConnectorVersion());
    // Without this, a connector that did not start could give 0 both here and at the end, and the
    // last comparison would pass.
    ASSERT_NE(running, 0);

    const std::string newer = world.makeRelease("9.1.0.0", "9.1.0.0");
    flipByte(newer + "/vespraconnectorinstaller.zip");
    world.restate(newer);
    const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent"});
    EXPECT_EQ(run.exitCode, 99) << run.err << world.log();
    EXPECT_TRUE(contains(world.log(), "Signature check failed for ")) << world.log();
    // The log holds both runs, and neither may have handed over.
    EXPECT_FALSE(contains(world.log(), "Handing over to the installer"));
    EXPECT_FALSE(EndToEndWorld::exists(world.location("9.1.0.0")));
    // The same process id shows that the connector was neither stopped nor restarted.
    EXPECT_EQ(world.connectorPid(world.builtConnectorVersion()), running);
}
