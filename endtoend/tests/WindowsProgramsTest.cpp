#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EndToEndWorld.h"
#include "DeltaPatchRuns.h"
#include "HoldingProxy.h"
#include "InterruptedRuns.h"
#include "RefusedStatements.h"
#include "vci/VciConstants.h"
#include "vci/constants/ExitCodes.h"
#include "vci/testsupport/TestPki.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/TextSearch.h"
#include "vci/testsupport/Waiting.h"

using vci::testsupport::contains;
using vci::testsupport::countOf;
using vci::testsupport::readFile;

// The Windows build's programs under Wine, in the world a Windows user has: the
// release service on loopback, releases of that build signed with the world's
// key. Run when VCI_WINDOWS_BUILD_DIR names a mingw build folder.

namespace {

// Install, update by delta, roll over and uninstall in a world whose folders
// (stage, installation root, log, and the profile where it is the world's) are
// named with accented letters, CJK and a character outside the basic plane.
void installUpdateAndRemoveBelowANonAsciiFolder(EndToEndWorld& world) {
    const std::string built = world.builtConnectorVersion();
    const std::string newer = "9.1.0.0";
    const std::string earlierRelease = world.makeRelease(built, world.builtInstallerVersion());
    world.startService();
    const EndToEndWorld::Run install = world.runInstaller({"-mode", "silent"});
    ASSERT_EQ(install.exitCode, 0) << install.err << world.log();
    ASSERT_NE(world.waitForConnector(built), 0) << world.log();
    // The version comes from the stage's properties: unread, it would be v0.0.0.0.
    EXPECT_TRUE(contains(world.log(), "Completed installation for the connector version v" + built)) << world.log();

    const std::string tree = world.copyOfSampleConnector("newer");
    vci::testsupport::writeFile(tree + "/bin/" + world.programsRun().platform + "/added.txt", "new in 9.1\n");
    world.makeRelease(newer, newer, {tree, {earlierRelease}});
    const EndToEndWorld::Run background = world.runInstaller({"-updateinbackground", "true"});
    ASSERT_EQ(background.exitCode, 0) << background.err << world.log();
    EXPECT_TRUE(contains(world.log(), vci::DELTA_UPDATE_DONE)) << world.log();
    EXPECT_TRUE(EndToEndWorld::exists(world.location(newer) + "/bin/" + world.programsRun().platform + "/added.txt"));
    ASSERT_TRUE(contains(readFile(world.metadataFile()), newer)) << world.metadataFile() << world.log();

    const EndToEndWorld::Run rollover = world.runInstaller({"-mode", "silent"});
    EXPECT_EQ(rollover.exitCode, 66) << rollover.err << world.log();
    ASSERT_TRUE(world.waitForFinishedRuns(4)) << world.log();
    ASSERT_NE(world.waitForConnector(newer), 0) << world.log();
    EXPECT_TRUE(vci::testsupport::waitUntil([&] { return !EndToEndWorld::exists(world.location(built)); },
                                            std::chrono::seconds(30)))
        << world.log();
    EXPECT_FALSE(EndToEndWorld::exists(world.metadataFile()));

    const EndToEndWorld::Run uninstall = world.runProgram(world.installedProgram(newer, "vciuninstall"), {});
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.err << world.log();
    EXPECT_TRUE(vci::testsupport::waitUntil([&] { return !EndToEndWorld::exists(world.location(newer)); },
                                            std::chrono::seconds(60)))
        << world.log();
    EXPECT_EQ(world.connectorPid(newer), 0);
}

// Linux paths are bytes: the same names pass there already, which shows the
// scenario itself is sound.
TEST(NonAsciiFoldersTest, InstallUpdateRolloverAndUninstall) {
    EndToEndWorld world(EndToEndWorld::Programs::native(), vci::testsupport::NON_ASCII_NAME);
    installUpdateAndRemoveBelowANonAsciiFolder(world);
}

class WindowsProgramsTest : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so the bodies may use
    // the world without checking it for null.
    void SetUp() override {
        const auto programs = EndToEndWorld::Programs::windowsBuild();
        if (!programs) GTEST_SKIP() << "VCI_WINDOWS_BUILD_DIR names no Windows build";
        world = std::make_unique<EndToEndWorld>(*programs);
    }

    // Leaves a running connector of the built version, the starting point for the update and
    // uninstall tests. It returns void because the ASSERT macros need that.
    void installBuiltVersionFromTheWeb() {
        world->makeRelease(built(), world->builtInstallerVersion());
        world->startService();
        const EndToEndWorld::Run run = world->runInstaller({"-mode", "silent"});
        ASSERT_EQ(run.exitCode, 0) << run.err << world->log();
        ASSERT_NE(world->waitForConnector(built()), 0) << world->log();
    }
    std::string built() const { return world->builtConnectorVersion(); }

    // Held by pointer because the world can be built only once the programs are known; it stays
    // null in a skipped test.
    std::unique_ptr<EndToEndWorld> world;
};

TEST_F(WindowsProgramsTest, FirstInstallationHandsOverToTheNewerInstallerFromTheWeb) {
    world->makeRelease("9.1.0.0", "9.1.0.0");
    world->startService();

    const EndToEndWorld::Run run = world->runInstaller({"-mode", "silent", "-triggeredby", "tray"});
    // 66 is the code of an installer that handed over. It says nothing about the new installer,
    // which is still to be waited for.
    EXPECT_EQ(run.exitCode, 66) << run.err << world->log();
    ASSERT_TRUE(world->waitForFinishedRuns(2)) << world->log();
    ASSERT_NE(world->waitForConnector("9.1.0.0"), 0) << world->log();

    // The trigger was given to the first installer, so finding it here shows that it was passed on
    // through the hand-over.
    EXPECT_EQ(world->connectorArguments("9.1.0.0"), (std::vector<std::string>{"-triggeredBy", "tray"}));
    EXPECT_TRUE(EndToEndWorld::exists(world->installedProgram("9.1.0.0", "vespraconnectorinstaller")));
    EXPECT_TRUE(EndToEndWorld::exists(world->installedProgram("9.1.0.0", "vciuninstall")));
    const std::string log = world->log();
    EXPECT_TRUE(contains(log, "Downloading a new installer")) << log;
    EXPECT_TRUE(contains(log, "Completed installation for the connector version v9.1.0.0")) << log;
}

// nginx serves the release folder; the service behind it answers the release-data request.
TEST_F(WindowsProgramsTest, FirstInstallationFromNginx) {
    world->serveBy(EndToEndWorld::Server::Nginx);
    installBuiltVersionFromTheWeb();
    EXPECT_TRUE(contains(world->log(), "Completed installation for the connector version v" + built())) << world->log();
    const std::string requests = world->requestLog();
    EXPECT_EQ(countOf(requests, "POST /releasedata/VCI/latest 200 "), 1u) << requests;
    EXPECT_EQ(countOf(requests, "/win64.zip 200 "), 1u) << requests;
}

TEST_F(WindowsProgramsTest, RefusesAnArchiveSignedWithAnotherKey) {
    world->makeRelease(built(), world->builtInstallerVersion());
    world->startService();
    // The build trusts a key that signed none of the archives.
    ASSERT_EQ(std::system(("minisign -G -W -p '" + world->path("keys/other.pub") + "' -s '" +
                           world->path("keys/other.sec") + "' > /dev/null 2>&1")
                              .c_str()),
              0);
    // The archives keep their signatures from the world's release key; just the key that the build
    // trusts changes, so this may come after the release is made.
    world->setBuildPublicKey(EndToEndWorld::publicKeyLine(world->path("keys/other.pub")));

    const EndToEndWorld::Run run = world->runInstaller({"-mode", "silent"});
    EXPECT_NE(run.exitCode, 0) << world->log();
    EXPECT_FALSE(EndToEndWorld::exists(world->location(built()))) << world->log();
}

TEST_F(WindowsProgramsTest, BackgroundUpdateThenRollover) {
    installBuiltVersionFromTheWeb();
    const int oldConnector = world->connectorPid(built());

    world->makeRelease("9.1.0.0", "9.1.0.0");
    const EndToEndWorld::Run background = world->runInstaller({"-updateinbackground", "true"});
    ASSERT_EQ(background.exitCode, 0) << background.err << world->log();
    EXPECT_EQ(world->connectorPid(built()), oldConnector);
    const std::string pending = readFile(world->metadataFile());
    EXPECT_TRUE(contains(pending, "\"Connector_Version\" : \"9.1.0.0\",\r\n")) << pending;
    EXPECT_TRUE(contains(pending, "vespraconnectorinstaller.exe")) << pending;
    // Windows text files: the record and the log end their lines in CR LF.
    EXPECT_TRUE(contains(readFile(world->path("installer.log")), " Log output completed\r\n"));
    // Both installers of the background update lowered their priority (under
    // Wine, which refuses background processing mode, by the priority class).
    EXPECT_EQ(countOf(world->log(), vci::BACKGROUND_PRIORITY_LINE), 2u) << world->log();

    // The installer handing over still runs while the new one starts: the old
    // version goes only once it has ended, and goes whole, by the time the new
    // installer is done.
    const EndToEndWorld::Run rollover = world->runInstaller({"-mode", "silent"});
    EXPECT_EQ(rollover.exitCode, 66) << rollover.err << world->log();
    ASSERT_TRUE(world->waitForFinishedRuns(5)) << world->log();
    EXPECT_NE(world->waitForConnector("9.1.0.0"), 0) << world->log();
    const std::string log = world->log();
    EXPECT_TRUE(contains(log, vci::WAITING_FOR_HANDING_OVER_LINE)) << log;
    // The roll-over the user waits for keeps normal priority.
    EXPECT_EQ(countOf(log, vci::BACKGROUND_PRIORITY_LINE), 2u) << log;
    EXPECT_FALSE(contains(log, vci::BACKGROUND_PRIORITY_FAILED_LINE)) << log;
    EXPECT_FALSE(contains(log, "ERROR happened with deletion")) << log;
    EXPECT_FALSE(EndToEndWorld::exists(world->location(built()))) << log;
    EXPECT_EQ(EndToEndWorld::list(world->installedRoot()), std::vector<std::string>{"v9.1.0.0"});
    EXPECT_EQ(world->connectorPid(built()), 0);
    EXPECT_FALSE(EndToEndWorld::exists(world->metadataFile()));
}

// Each run held at a release-data request by a proxy in front of the service,
// while another Windows program asks the system for the priority class of each
// installer: a first installation at the normal class; both installers of a
// background update lowered (background processing mode, which leaves the class
// as it is, or the below-normal class where the mode is refused, as Wine does).
TEST_F(WindowsProgramsTest, OnlyTheBackgroundUpdateRunsAtLoweredPriority) {
    constexpr char NORMAL_CLASS[] = "0x20";
    constexpr char BELOW_NORMAL_CLASS[] = "0x4000";
    world->makeRelease(built(), world->builtInstallerVersion());
    world->startService();
    const auto classesWhileHeld = [this](const std::vector<std::string>& arguments, int heldRequest) {
        HoldingProxy proxy(world->service().baseUrl(), "/releasedata/", heldRequest);
        const int pid = world->startInstaller(arguments, {{vci::ENV_SERVICE, proxy.baseUrl()}});
        EXPECT_TRUE(proxy.waitUntilHolding()) << world->log();
        const EndToEndWorld::Run probe = world->runProgram(
            world->programsRun().testProgramsDir + "/priorityprobe.exe", {"vespraconnectorinstaller.exe"});
        EXPECT_EQ(probe.exitCode, 0) << probe.out << probe.err;
        std::vector<std::string> classes;
        std::istringstream lines(probe.out);
        std::string processId, priorityClass;
        while (lines >> processId >> priorityClass) classes.push_back(priorityClass);
        proxy.letGo();
        const EndToEndWorld::Run run = world->waitForExit(pid);
        EXPECT_EQ(run.exitCode, 0) << run.err << world->log();
        return classes;
    };

    EXPECT_EQ(classesWhileHeld({"-mode", "silent"}, 1), std::vector<std::string>{NORMAL_CLASS});

    world->makeRelease("9.1.0.0", "9.1.0.0");
    const std::vector<std::string> background = classesWhileHeld({"-updateinbackground", "true"}, 2);
    const bool modeRefused = contains(world->log(), "background processing mode refused");
    EXPECT_EQ(background, std::vector<std::string>(2, modeRefused ? BELOW_NORMAL_CLASS : NORMAL_CLASS))
        << world->log();
    EXPECT_EQ(countOf(world->log(), vci::BACKGROUND_PRIORITY_LINE), 2u) << world->log();
}

// The second installer asks for the lock while the first hands over: the new
// installer gets it first, and the second waits for it.
TEST_F(WindowsProgramsTest, InstallerStartedDuringAHandOverWaitsForTheNewInstaller) {
    world->makeRelease("9.1.0.0", "9.1.0.0");
    world->startService();

    const int first = world->startInstaller({"-mode", "silent"});
    ASSERT_TRUE(vci::testsupport::waitUntil([&] { return contains(world->log(), "Handing over to the installer"); },
                                            std::chrono::seconds(120), std::chrono::milliseconds(10)))
        << world->log();
    const int second = world->startInstaller({"-mode", "silent"});
    EXPECT_EQ(world->waitForExit(first).exitCode, 66) << world->log();
    const EndToEndWorld::Run secondRun = world->waitForExit(second);
    EXPECT_TRUE(secondRun.exitCode == 0 || secondRun.exitCode == 66) << secondRun.exitCode << world->log();
    ASSERT_TRUE(world->waitForFinishedRuns(3)) << world->log();
    EXPECT_TRUE(vci::testsupport::waitUntil(
        [&] { return countOf(world->log(), vci::LOG_COMPLETED_LINE) == countOf(world->log(), vci::LOG_STARTING_LINE); },
        std::chrono::seconds(120)));

    const std::string log = world->log();
    EXPECT_EQ(countOf(log, "Completed installation for the connector version"), 1u) << log;
    ASSERT_NE(log.find(vci::LOCK_ADOPTED_LINE), std::string::npos) << log;
    ASSERT_NE(log.find(vci::LOCK_WAITING_LINE), std::string::npos) << log;
    EXPECT_LT(log.find(vci::LOCK_ADOPTED_LINE), log.find(vci::LOCK_ACQUIRED_LINE)) << log;
    EXPECT_NE(world->waitForConnector("9.1.0.0"), 0) << log;
    EXPECT_EQ(EndToEndWorld::list(world->installedRoot()), std::vector<std::string>{"v9.1.0.0"});
}

TEST_F(WindowsProgramsTest, InstallUpdateRolloverAndUninstallBelowANonAsciiFolder) {
    world = std::make_unique<EndToEndWorld>(world->programsRun(), vci::testsupport::NON_ASCII_NAME);
    installUpdateAndRemoveBelowANonAsciiFolder(*world);
}

// The same in the profile of a user so named (C:\users\Jösé 日本): the stage lies
// in it, and the installer finds the default root and its temporary folders there
// by itself.
TEST_F(WindowsProgramsTest, InstallUpdateRolloverAndUninstallInAProfileOfANonAsciiName) {
    world.reset();
    const auto programs = EndToEndWorld::Programs::windowsBuild(vci::testsupport::NON_ASCII_USER);
    world = std::make_unique<EndToEndWorld>(*programs, vci::testsupport::NON_ASCII_NAME);
    const std::string profile = "C:\\users\\" + std::string(vci::testsupport::NON_ASCII_USER) + "\\";
    ASSERT_EQ(world->programPath(world->installerProgram()).rfind(profile, 0), 0u) << world->installerProgram();
    ASSERT_EQ(world->programPath(world->installedRoot()), profile + "AppData\\Local\\Quillfern\\VESPRAConnector");
    installUpdateAndRemoveBelowANonAsciiFolder(*world);
    EXPECT_TRUE(contains(world->log(), profile + "Temp\\")) << world->log();
}

// The uninstaller lies in the folder that has to go, so it exits with 0 and leaves the removal to
// a helper. The folder is therefore waited for and not checked straight after the exit.
TEST_F(WindowsProgramsTest, UninstallerEndsAndThePurgeHelperRemovesTheVersion) {
    installBuiltVersionFromTheWeb();

    const EndToEndWorld::Run run = world->runProgram(world->installedProgram(built(), "vciuninstall"), {});
    EXPECT_EQ(run.exitCode, 0) << run.err << world->log();
    EXPECT_TRUE(vci::testsupport::waitUntil([&] { return !EndToEndWorld::exists(world->location(built())); },
                                            std::chrono::seconds(60)))
        << world->log();
    EXPECT_EQ(world->connectorPid(built()), 0);
    EXPECT_TRUE(contains(world->log(), "Forking off uninstall helper binary")) << world->log();
}

// The faults the Linux suite puts the installer through, here with the Windows
// programs: the kill ends a Windows process abruptly, the lock is the Windows
// one, and the trusted roots are the user's root store.

TEST_F(WindowsProgramsTest, KilledFirstInstallationIsCompletedByTheNextRun) {
    InterruptedRuns(*world).killFirstInstallationAtEachPoint();
}

TEST_F(WindowsProgramsTest, KilledBackgroundUpdateLeavesTheOldConnectorAndIsCompletedLater) {
    InterruptedRuns(*world).killBackgroundUpdateAtEachPoint();
}

TEST_F(WindowsProgramsTest, KilledRolloverIsCompletedByTheNextRun) { InterruptedRuns(*world).killRollover(); }

TEST_F(WindowsProgramsTest, InstallersStartedTogetherAllEndWellWithOneCompleteInstallation) {
    InterruptedRuns(*world).startInstallersTogether(2, 2);
    InterruptedRuns(*world).startInstallersTogether(3, 2);
}

TEST_F(WindowsProgramsTest, RolloverWithAHeldFileOfTheOldVersionNeverLeavesItHalfRemoved) {
    InterruptedRuns(*world).rolloverWhileAFileOfTheOldVersionIsHeld();
}

TEST_F(WindowsProgramsTest, UninstallWithAHeldFileEndsWithThePurgeHelperNamingIt) {
    InterruptedRuns(*world).uninstallWhileAFileOfTheVersionIsHeld();
}

TEST_F(WindowsProgramsTest, UpdatesByPatchesToExactlyTheManifestsFiles) { DeltaPatchRuns(*world).updateByPatches(); }

TEST_F(WindowsProgramsTest, EachPatchFaultFallsBackToTheFullPackages) { DeltaPatchRuns(*world).eachPatchFaultFallsBack(); }

TEST_F(WindowsProgramsTest, ManifestsPastTheLimitsFallBack) {
    long baselineKb = 0;
    long peakKb = 0;  // Wine's loader's, not the program's: not checked here
    DeltaPatchRuns(*world).manifestsPastTheLimitsFallBack(baselineKb, peakKb);
}

TEST_F(WindowsProgramsTest, SecondInstallerGivesUpWith33WhileTheFirstIsStuck) {
    InterruptedRuns(*world).secondInstallerGivesUpWhileTheFirstIsStuck();
}

// The release statements a network in between could serve, as ReleaseStatementTest
// tries them with this build's programs.
TEST_F(WindowsProgramsTest, EachLyingReleaseIsRefusedAndThePreviousConnectorKeepsRunning) {
    RefusedStatements(*world).refuseEachLyingRelease();
}

TEST_F(WindowsProgramsTest, FreshStatementAfterARefusedOneIsAcceptedAndHandedOver) {
    RefusedStatements(*world).acceptFreshStatementAfterARefusedOne();
}

TEST_F(WindowsProgramsTest, LowerSerialIsRefusedAfterAReinstallIntoTheSameRoot) {
    RefusedStatements(*world).refuseLowerSerialAfterAReinstall();
}

// The service over HTTPS with a certificate of the test's own CA, which the
// user's root store trusts; a certificate for another host and one of a CA the
// store lacks are refused with the connection text before anything is installed.
TEST_F(WindowsProgramsTest, TrustsTheUsersRootStoreAndRefusesWhatItCannotVerify) {
    using vci::testsupport::TestPki;
    world->makeRelease(built(), world->builtInstallerVersion());
    std::filesystem::create_directories(world->path("pki"));
    std::filesystem::create_directories(world->path("stranger"));
    TestPki pki(world->path("pki"));
    TestPki stranger(world->path("stranger"));
    world->trustRoot(pki.getCaFile());
    const struct {
        const char* what;
        TestPki::Issued certificate;
        int exitCode;
    } cases[] = {
        {"for another host", pki.issue({"other.invalid", {"DNS:other.invalid"}}), 77},
        {"of a CA the store lacks", stranger.issueLoopback(), 77},
        {"for 127.0.0.1 of the trusted CA", pki.issueLoopback(), 0},
    };
    for (const auto& c : cases) {
        world->startService({"--tls", c.certificate.certificateFile, c.certificate.keyFile});
        const EndToEndWorld::Run run = world->runInstaller({"-mode", "silent"});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << run.err << world->log();
        if (c.exitCode == 0) {
            EXPECT_NE(world->waitForConnector(built()), 0) << c.what << world->log();
        } else {
            EXPECT_TRUE(contains(run.err, "The application could not connect to Quillfern.")) << c.what << run.err;
            EXPECT_FALSE(EndToEndWorld::exists(world->location(built()))) << c.what;
            EXPECT_EQ(world->service().log().find("/releases/"), std::string::npos) << c.what;
        }
    }
}

}  // namespace

namespace {

// A root so deep that the installation's paths would pass the system's path
// limit is refused before anything is written; one that leaves room works. Under
// Wine the files themselves could be written, but the connector would not start
// from there.
TEST_F(WindowsProgramsTest, InstallationRootTooDeepForThePathLimitIsRefusedBeforeAnythingIsWritten) {
    world->makeRelease(built(), world->builtInstallerVersion());
    world->startService();
    std::string deep = world->path("home/deep");
    while (deep.size() < 200) deep += "/folder-of-a-long-name";
    std::filesystem::create_directories(deep);
    const EndToEndWorld::Run run = world->waitForExit(
        world->startInstaller({"-mode", "silent"}, {{vci::ENV_INSTALL_ROOT, world->programPath(deep)}}));
    EXPECT_EQ(run.exitCode, 99) << run.err << world->log();
    EXPECT_TRUE(contains(run.err, " is too deep: the installation's paths would reach ")) << run.err;
    EXPECT_TRUE(contains(world->log(), "this system takes 259")) << world->log();
    EXPECT_TRUE(EndToEndWorld::list(deep).empty());

    const EndToEndWorld::Run fits = world->runInstaller({"-mode", "silent"});
    EXPECT_EQ(fits.exitCode, 0) << fits.err << world->log();
}

}  // namespace

namespace {

using vci::testsupport::TestPki;

constexpr const char* PUBLISHER = "Test Publisher";

// Every .exe and .dll below a folder, by its path.
std::vector<std::string> windowsBinariesBelow(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".exe" || extension == ".dll")) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

bool verifiesAgainst(const std::string& caFile, const std::string& file) {
    return std::system(("osslsigncode verify -CAfile '" + caFile + "' -in '" + file + "' > /dev/null 2>&1").c_str()) ==
           0;
}

void unzip(const std::string& archive, const std::string& folder) {
    ASSERT_EQ(std::system(("unzip -q -o '" + archive + "' -d '" + folder + "'").c_str()), 0) << archive;
}

// The release of the Windows build signed with the test CA's code-signing
// certificate: every program and library of the installer archive and of the
// platform package verifies against that CA, and only against it.
TEST_F(WindowsProgramsTest, ReleaseSignsEveryProgramAndLibraryWithTheCodeSigningCertificate) {
    std::filesystem::create_directories(world->path("pki"));
    std::filesystem::create_directories(world->path("stranger"));
    const TestPki pki(world->path("pki"), TestPki::Keys::rsa);
    const TestPki stranger(world->path("stranger"), TestPki::Keys::rsa);
    const TestPki::Issued codesigning = pki.issueCodeSigning(PUBLISHER);
    const std::string release = world->makeRelease(built(), world->builtInstallerVersion(),
                                                   {"", {}, 0, codesigning.certificateFile, codesigning.keyFile});

    const std::string unpacked = world->path("unpacked");
    std::filesystem::create_directories(unpacked);
    unzip(release + "/vespraconnectorinstaller.zip", unpacked + "/installer");
    unzip(release + "/win64.zip", unpacked + "/package");
    unzip(unpacked + "/package/win64/vespraconnector-win64.zip", unpacked + "/connector");
    const std::vector<std::string> installer = windowsBinariesBelow(unpacked + "/installer");
    const std::vector<std::string> connector = windowsBinariesBelow(unpacked + "/connector");
    EXPECT_TRUE(EndToEndWorld::exists(unpacked + "/installer/bin/win64/vespraconnectorinstaller.exe"));
    ASSERT_FALSE(connector.empty());
    for (const auto* files : {&installer, &connector}) {
        for (const auto& file : *files) {
            EXPECT_TRUE(verifiesAgainst(pki.getCaFile(), file)) << file;
        }
    }
    // The verification tells them apart: the build's own file is unsigned, and one
    // signed by another CA's certificate of the same name is no signature of this CA.
    const std::string program = world->programsRun().stageDir + "/bin/win64/vespraconnectorinstaller.exe";
    EXPECT_FALSE(verifiesAgainst(pki.getCaFile(), program));
    const TestPki::Issued other = stranger.issueCodeSigning(PUBLISHER);
    const std::string foreign = world->path("foreign.exe");
    ASSERT_EQ(std::system(("osslsigncode sign -certs '" + other.certificateFile + "' -key '" + other.keyFile +
                           "' -h sha256 -in '" + program + "' -out '" + foreign + "' > /dev/null 2>&1")
                              .c_str()),
              0);
    EXPECT_TRUE(verifiesAgainst(stranger.getCaFile(), foreign));
    EXPECT_FALSE(verifiesAgainst(pki.getCaFile(), foreign));
}

// A build that names its publisher hands over only to a newer installer whose
// Authenticode signature verifies and names that publisher. Each refusal ends
// the run as a refused archive signature does, with the installed version and
// its connector left as they were; the right signature is handed over to.
TEST_F(WindowsProgramsTest, HandsOverOnlyToAnInstallerSignedByTheRequiredPublisher) {
    std::filesystem::create_directories(world->path("pki"));
    std::filesystem::create_directories(world->path("stranger"));
    const TestPki pki(world->path("pki"), TestPki::Keys::rsa);
    const TestPki stranger(world->path("stranger"), TestPki::Keys::rsa);
    world->trustRoot(pki.getCaFile());
    world->setBuildWindowsPublisher(PUBLISHER);
    installBuiltVersionFromTheWeb();

    const TestPki::Issued otherPublisher = pki.issueCodeSigning("Other Publisher");
    const TestPki::Issued unknownCa = stranger.issueCodeSigning(PUBLISHER);
    const struct {
        const char* what;
        std::string version;
        TestPki::Issued certificate;
        std::string reason;
    } refused[] = {
        {"unsigned", "9.1.0.0", {}, "does not verify (0x800b0100)"},
        {"by another publisher", "9.2.0.0", otherPublisher, "not by 'Test Publisher'"},
        // Another CA of the trusted one's name: Wine's WinVerifyTrust passes it,
        // the chain's marks refuse it.
        {"by a CA the store lacks", "9.3.0.0", unknownCa, "reaches no trusted root"},
    };
    std::size_t refusals = 0;
    for (const auto& c : refused) {
        world->makeRelease(c.version, c.version, {"", {}, 0, c.certificate.certificateFile, c.certificate.keyFile});
        const EndToEndWorld::Run run = world->runInstaller({"-mode", "silent"});
        EXPECT_EQ(run.exitCode, vci::ExitCodes::GENERAL_FAILURE) << c.what << run.err << world->log();
        const std::string log = world->log();
        // The log line of the check, not the exception's line that repeats it.
        EXPECT_EQ(countOf(log, std::string("] ") + vci::PUBLISHER_CHECK_FAILED_LINE), ++refusals) << c.what << log;
        EXPECT_TRUE(contains(log, c.reason)) << c.what << log;
        EXPECT_FALSE(contains(log, vci::HANDING_OVER_LINE)) << c.what << log;
        EXPECT_FALSE(EndToEndWorld::exists(world->location(c.version))) << c.what;
        EXPECT_TRUE(EndToEndWorld::exists(world->installedProgram(built(), "vespraconnectorinstaller"))) << c.what;
        EXPECT_NE(world->waitForConnector(built()), 0) << c.what << log;
    }

    const TestPki::Issued right = pki.issueCodeSigning(PUBLISHER);
    world->makeRelease("9.4.0.0", "9.4.0.0", {"", {}, 0, right.certificateFile, right.keyFile});
    const EndToEndWorld::Run run = world->runInstaller({"-mode", "silent"});
    EXPECT_EQ(run.exitCode, vci::ExitCodes::HANDED_OVER) << run.err << world->log();
    ASSERT_TRUE(world->waitForFinishedRuns(static_cast<int>(refusals) + 3)) << world->log();
    EXPECT_NE(world->waitForConnector("9.4.0.0"), 0) << world->log();
    EXPECT_TRUE(contains(world->log(), vci::PUBLISHER_CHECK_PASSED_LINE)) << world->log();
}

}  // namespace
