#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "DeltaPatchRuns.h"
#include "EndToEndWorld.h"
#include "SampleConnectorLayout.h"
#include "vci/VciConstants.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/ScopedEnvironmentVariable.h"
#include "vci/testsupport/TextSearch.h"

namespace fs = std::filesystem;
using vci::testsupport::contains;
using vci::testsupport::countOf;
using vci::testsupport::describeTree;
using vci::testsupport::writeFile;

namespace {

constexpr const char* NEW_VERSION = "9.1.0.0";
constexpr const char* OTHER_NEW_VERSION = "9.0.0.0";
constexpr const char* OTHER_EARLIER_VERSION = "1.0.0.1";
// What an installer run past a manifest's limits may take beyond a run whose
// manifest is refused at once: a manifest just under the byte limit is fetched
// and its signature checked (about 60 MiB more under the address sanitizer for
// 22 MB), one past it is not fetched at all. A manifest of a million entries
// once took 2.1 GB.
constexpr long MANIFEST_RUN_MORE_KB = 96 * 1024;

void appendTo(const std::string& file, const std::string& bytes) { std::ofstream(file, std::ios::app | std::ios::binary) << bytes; }

// An installation's files, leaving out what its connector and hooks write while it runs.
std::map<std::string, std::string> filesOf(const std::string& location) {
    return describeTree(location, {sampleconnector::RUN_FOLDER, sampleconnector::TRACE_FILE});
}

// The connector trees released: the earlier one with a few files of its own, the
// newer one with some of them changed in bytes, one only in mode, one new, one
// gone, a library changed and everything else as it was.
void makeEarlierConnector(const std::string& tree, const std::string& platform) {
    const std::string data = tree + "/bin/" + platform + "/data/";
    writeFile(data + "kept.txt", "the same in both\n");
    writeFile(data + "changed.txt", "first\n");
    writeFile(data + "mode.sh", "#!/bin/sh\nexit 0\n");
    writeFile(data + "removed.txt", "only in the earlier version\n");
    fs::permissions(data + "mode.sh", fs::perms(0644));
}

void makeNewerConnector(const std::string& tree, const std::string& platform) {
    makeEarlierConnector(tree, platform);
    const std::string data = tree + "/bin/" + platform + "/data/";
    writeFile(data + "changed.txt", "second, and longer\n");
    fs::permissions(data + "mode.sh", fs::perms(0755));
    writeFile(data + "added/new.txt", "new in this version\n");
    fs::remove(data + "removed.txt");
    appendTo(tree + "/bin/" + platform + "/libservicefw.so", "trailing bytes of a rebuilt library");
}

// An installed earlier version and a newer release published with a delta from
// it, in one world, then the background update that installs the newer version
// beside the earlier one.
struct Scenario {
    EndToEndWorld& world;
    std::string earlierRelease;

    std::string earlier() const { return world.builtConnectorVersion(); }
    std::string platform() const { return world.programsRun().platform; }
    std::string newRelease() const { return world.path(std::string("releases/") + NEW_VERSION); }

    void installEarlier() {
        const std::string tree = world.copyOfSampleConnector("earlier");
        makeEarlierConnector(tree, platform());
        earlierRelease = world.makeRelease(earlier(), world.builtInstallerVersion(), {tree, {}});
        world.startService();
        const EndToEndWorld::Run run = world.runInstaller({"-mode", "silent"});
        ASSERT_EQ(run.exitCode, 0) << run.err << world.log();
        ASSERT_NE(world.waitForConnector(earlier()), 0) << world.log();
    }

    std::string publishNewer(const std::vector<std::string>& deltaFrom, const std::string& version = NEW_VERSION,
                             int deltaCount = 0) {
        const std::string tree = world.copyOfSampleConnector("newer");
        makeNewerConnector(tree, platform());
        return world.makeRelease(version, version, {tree, deltaFrom, deltaCount});
    }

    EndToEndWorld::Run updateInBackground() { return world.runInstaller({"-updateinbackground", "true"}); }

    // GET requests for a file of the new release.
    std::size_t fetched(const std::string& file) const {
        return countOf(world.requestLog(), std::string(" GET /releases/") + NEW_VERSION + "/" + file + " ");
    }
    std::size_t fullPackagesFetched() const { return fetched(platform() + ".zip") + fetched("common.zip"); }
};

}  // namespace

// The version folder an update makes must equal the one a world without deltas
// installs from the full packages (signed with the same key), whether the delta
// was used or the update fell back.
class DeltaUpdateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        reference = std::make_unique<EndToEndWorld>();
        Scenario scenario{*reference, {}};
        scenario.installEarlier();
        scenario.publishNewer({});
        const EndToEndWorld::Run run = scenario.updateInBackground();
        ASSERT_EQ(run.exitCode, 0) << run.err << reference->log();
        ASSERT_FALSE(contains(reference->log(), vci::DELTA_UPDATE_STARTED)) << reference->log();
        referenceFiles = filesOf(reference->location(NEW_VERSION));
        // What the comparisons rest on: the changes of the newer tree and the installer's own files.
        const std::string data = "bin/" + scenario.platform() + "/data/";
        ASSERT_EQ(referenceFiles.count(data + "mode.sh"), 1u);
        ASSERT_EQ(referenceFiles.at(data + "mode.sh").substr(0, 4), "0755");
        ASSERT_EQ(referenceFiles.count(data + "added/new.txt"), 1u);
        ASSERT_EQ(referenceFiles.count(data + "removed.txt"), 0u);
        ASSERT_EQ(referenceFiles.count("vci/props/generated.properties"), 1u);
    }
    static void TearDownTestSuite() { reference.reset(); }

    void SetUp() override {
        ASSERT_FALSE(referenceFiles.empty()) << "no installation from the full packages to compare with";
        world.useReleaseKeyOf(*reference);
    }

    static std::unique_ptr<EndToEndWorld> reference;
    static std::map<std::string, std::string> referenceFiles;

    EndToEndWorld world;
    Scenario scenario{world, {}};
};

std::unique_ptr<EndToEndWorld> DeltaUpdateTest::reference;
std::map<std::string, std::string> DeltaUpdateTest::referenceFiles;

// From the release service alone and from nginx serving the folder in front of it.
class DeltaUpdateFromServerTest : public DeltaUpdateTest, public ::testing::WithParamInterface<EndToEndWorld::Server> {
protected:
    void SetUp() override {
        DeltaUpdateTest::SetUp();
        world.serveBy(GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(Servers, DeltaUpdateFromServerTest,
                         ::testing::Values(EndToEndWorld::Server::ReleaseService, EndToEndWorld::Server::Nginx),
                         [](const ::testing::TestParamInfo<EndToEndWorld::Server>& info) {
                             return EndToEndWorld::nameOf(info.param);
                         });

TEST_P(DeltaUpdateFromServerTest, UpdatesByDeltaToTheFilesOfTheFullPackages) {
    scenario.installEarlier();
    scenario.publishNewer({scenario.earlierRelease});
    const std::string earlier = scenario.earlier();
    const auto earlierFiles = filesOf(world.location(earlier));

    const EndToEndWorld::Run run = scenario.updateInBackground();
    ASSERT_EQ(run.exitCode, 0) << run.err << world.log();

    const std::string log = world.log();
    EXPECT_TRUE(contains(log, vci::DELTA_UPDATE_DONE + earlier)) << log;
    EXPECT_FALSE(contains(log, vci::DELTA_UPDATE_FAILED)) << log;
    EXPECT_EQ(scenario.fullPackagesFetched(), 0u) << world.requestLog();
    EXPECT_EQ(scenario.fetched("delta-" + earlier + "-" + scenario.platform() + ".zip"), 1u) << world.requestLog();
    EXPECT_EQ(filesOf(world.location(NEW_VERSION)), referenceFiles);
    EXPECT_EQ(filesOf(world.location(earlier)), earlierFiles);
    EXPECT_EQ(EndToEndWorld::list(world.path("tmp")), std::vector<std::string>{});
}

// Two releases behind, with the release offering deltas from both earlier ones:
// the installer takes the one from the version it has.
TEST_F(DeltaUpdateTest, UpdatesFromTwoReleasesBackByTheDeltaFromTheInstalledVersion) {
    scenario.installEarlier();
    scenario.publishNewer({scenario.earlierRelease}, OTHER_NEW_VERSION);
    scenario.publishNewer({}, NEW_VERSION, 2);
    const std::string earlier = scenario.earlier();
    for (const std::string from : {earlier, std::string(OTHER_NEW_VERSION)}) {
        ASSERT_TRUE(EndToEndWorld::exists(scenario.newRelease() + "/delta-" + from + "-" + scenario.platform() +
                                          "-manifest.json"))
            << from;
    }

    const EndToEndWorld::Run run = scenario.updateInBackground();
    ASSERT_EQ(run.exitCode, 0) << run.err << world.log();

    EXPECT_TRUE(contains(world.log(), vci::DELTA_UPDATE_DONE + earlier)) << world.log();
    EXPECT_EQ(scenario.fullPackagesFetched(), 0u) << world.service().log();
    EXPECT_EQ(scenario.fetched("delta-" + earlier + "-" + scenario.platform() + ".zip"), 1u) << world.service().log();
    EXPECT_FALSE(contains(world.service().log(), std::string("/delta-") + OTHER_NEW_VERSION)) << world.service().log();
    EXPECT_EQ(filesOf(world.location(NEW_VERSION)), referenceFiles);
}

struct Fallback {
    std::string name;
    // Publishes the newer release and spoils what the delta needs.
    std::function<void(Scenario&)> publishAndSpoil;
    // Whether the installer starts on the delta before it falls back.
    bool deltaTried;
};

void PrintTo(const Fallback& fallback, std::ostream* out) { *out << fallback.name; }

class DeltaFallbackTest : public DeltaUpdateTest, public ::testing::WithParamInterface<Fallback> {};

TEST_P(DeltaFallbackTest, FallsBackToTheFullPackages) {
    scenario.installEarlier();
    GetParam().publishAndSpoil(scenario);
    const std::string earlier = scenario.earlier();
    const auto earlierFiles = filesOf(world.location(earlier));

    const EndToEndWorld::Run run = scenario.updateInBackground();
    ASSERT_EQ(run.exitCode, 0) << run.err << world.log();

    const std::string log = world.log();
    if (GetParam().deltaTried) {
        EXPECT_TRUE(contains(log, vci::DELTA_UPDATE_FAILED + earlier)) << log;
        EXPECT_TRUE(contains(log, vci::DELTA_FALLBACK)) << log;
    } else {
        EXPECT_FALSE(contains(log, vci::DELTA_UPDATE_STARTED)) << log;
        EXPECT_FALSE(contains(world.service().log(), "/delta-")) << world.service().log();
    }
    EXPECT_FALSE(contains(log, vci::DELTA_UPDATE_DONE)) << log;
    EXPECT_EQ(scenario.fullPackagesFetched(), 2u) << world.service().log();
    EXPECT_EQ(filesOf(world.location(NEW_VERSION)), referenceFiles);
    EXPECT_EQ(filesOf(world.location(earlier)), earlierFiles);
    EXPECT_EQ(EndToEndWorld::list(world.path("tmp")), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DeltaFallbackTest,
    ::testing::Values(
        Fallback{"TamperedDeltaPackage",
                 [](Scenario& t) {
                     t.publishNewer({t.earlierRelease});
                     const std::string delta = t.newRelease() + "/delta-" + t.earlier() + "-" + t.platform() + ".zip";
                     std::fstream file(delta, std::ios::in | std::ios::out | std::ios::binary);
                     file.seekp(static_cast<std::streamoff>(fs::file_size(delta) / 2));
                     file.write("\xde\xad\xbe\xef", 4);
                 },
                 true},
        // Signed, and of the same earlier version, but for another new version.
        Fallback{"ManifestOfAnotherRelease",
                 [](Scenario& t) {
                     const std::string other = t.publishNewer({t.earlierRelease}, OTHER_NEW_VERSION);
                     t.publishNewer({t.earlierRelease});
                     const std::string manifest = "/delta-" + t.earlier() + "-" + t.platform() + "-manifest.json";
                     for (const std::string file : {manifest, manifest + ".minisig"}) {
                         fs::copy_file(other + file, t.newRelease() + file, fs::copy_options::overwrite_existing);
                     }
                     fs::remove_all(other);
                 },
                 true},
        // A file the new version takes from the installed one is not what the manifest says.
        Fallback{"ChangedFileInTheInstalledVersion",
                 [](Scenario& t) {
                     t.publishNewer({t.earlierRelease});
                     appendTo(t.world.location(t.earlier()) + "/bin/" + t.platform() + "/data/kept.txt", "edited\n");
                 },
                 true},
        Fallback{"DeltaOnlyFromAnotherEarlierVersion",
                 [](Scenario& t) {
                     const std::string tree = t.world.copyOfSampleConnector("other");
                     makeEarlierConnector(tree, t.platform());
                     const std::string other = t.world.makeRelease(OTHER_EARLIER_VERSION, OTHER_EARLIER_VERSION, {tree, {}});
                     t.publishNewer({other});
                     fs::remove_all(other);
                 },
                 false}),
    [](const ::testing::TestParamInfo<Fallback>& info) { return info.param.name; });

// Changed files that travel as patches; the same runs go through the Windows
// programs under Wine (WindowsProgramsTest).
TEST(DeltaPatchTest, UpdatesByPatchesToExactlyTheManifestsFiles) {
    EndToEndWorld world;
    DeltaPatchRuns(world).updateByPatches();
}

TEST(DeltaPatchTest, EachPatchFaultFallsBackToTheFullPackages) {
    EndToEndWorld world;
    DeltaPatchRuns(world).eachPatchFaultFallsBack();
}

// A bound, not a timing: whatever a signed manifest lists, the installer
// refuses it before it holds much of it.
TEST(DeltaPatchTest, ManifestsPastTheLimitsFallBackInBoundedMemory) {
    // The sanitizer keeps freed memory in quarantine (256 MB by default), which
    // would count many small strings freed long ago as resident.
    const char* options = std::getenv("ASAN_OPTIONS");
    const vci::testsupport::ScopedEnvironmentVariable asan(
        "ASAN_OPTIONS", std::string(options ? options : "") + ":quarantine_size_mb=4");
    EndToEndWorld world;
    long baselineKb = 0;
    long peakKb = 0;
    DeltaPatchRuns(world).manifestsPastTheLimitsFallBack(baselineKb, peakKb);
    std::cout << "peak resident size of the installer: " << peakKb / 1024 << " MiB past the limits, "
              << baselineKb / 1024 << " MiB with a manifest of another version\n";
    EXPECT_LT(peakKb, baselineKb + MANIFEST_RUN_MORE_KB);
}
