/*
 * Tests a background update from an installed version when the release also offers a delta. SetUp
 * installs the earlier version, unpacks the full packages for comparison, and derives from the two
 * a delta package and its manifest, which a fake download hands out. Every test goes through
 * installAndCheck, so the delta and the fallback to full packages must give the same tree. The
 * release's recorded steps and the log then tell which way was taken. Spoiling must happen before
 * installAndCheck, as the download reads the fixture's state when called.
 */
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "delta/DeltaFixture.h"
#include "FakeReleaseFixture.h"
#include "vci/Extractor.h"
#include "vci/InstallTasks.h"

namespace {

using Steps = std::vector<std::string>;
using Tree = std::map<std::string, std::string>;
constexpr char EARLIER[] = "1.7.0.10";

// Every file below the folder but the installer's own: content hash and mode.
Tree tree(const std::string& root) {
    Tree result;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = entry.path().lexically_relative(root).generic_string();
        // The slash after the folder name keeps a sibling whose name merely begins the same way in
        // the result.
        if (entry.is_directory() || relative.rfind(std::string(vci::INSTALLER_FOLDER) + "/", 0) == 0) continue;
        const auto mode = static_cast<unsigned>(entry.status().permissions()) & 0777U;
        result[relative] = sha256Of(vci::testsupport::readFile(entry.path())) + " mode " + std::to_string(mode);
    }
    return result;
}

// A background update from an installed EARLIER version, whose release offers
// a delta from it: one connector file changed, the common marker file new, the
// rest taken from the installed version.
class DeltaInstallTest : public FakeReleaseFixture {
protected:
    void SetUp() override {
        // The base comes first: the properties, folder and release used below belong to it.
        FakeReleaseFixture::SetUp();
        configure({"-updateinbackground", "true"});
        earlier = properties->getInstallLocation(std::string("v") + EARLIER);
        installAt(earlier);
        // Done after installAt, so that the version recorded in the installed folder is EARLIER.
        writeFile(earlier + "/" + vci::INSTALLER_FOLDER + "/" + properties->getPropertiesFile(),
                  std::string("connector.version=") + EARLIER + "\n");

        fullTree = folder.path() + "/full";
        vci::Extractor().extractAllArchives(release.packagesFolder, fullTree);
        // The map is sorted by path, so this picks the first file in path order under the program
        // folder, the same one in each run.
        for (const auto& [path, content] : tree(fullTree)) {
            if (path.rfind(vci::BIN_FOLDER, 0) == 0) {
                changedFile = path;
                break;
            }
        }
        ASSERT_FALSE(changedFile.empty());
        // Guarantees at least one file that differs between the versions and so has to travel in
        // the delta.
        writeFile(earlier + "/" + changedFile, "the earlier version's bytes");

        for (const auto& entry : std::filesystem::recursive_directory_iterator(fullTree)) {
            if (entry.is_directory()) continue;
            const std::string path = entry.path().lexically_relative(fullTree).generic_string();
            const std::string content = vci::testsupport::readFile(entry.path());
            const auto mode = static_cast<unsigned>(entry.status().permissions()) & 0777U;
            const std::string before = earlier + "/" + path;
            // A file counts as unchanged only if it exists in the earlier version with equal
            // content and equal mode. The existence check comes first so that a missing file is
            // never read.
            const bool same = exists(before) && vci::testsupport::readFile(before) == content &&
                              (static_cast<unsigned>(std::filesystem::status(before).permissions()) & 0777U) == mode;
            files.push_back({path, content, mode, same});
            // Every file goes into the manifest, but only the changed and new ones are packed.
            if (!same) placeFile(folder.path() + "/delta/tree", path, content, mode);
        }
        deltaPackages = folder.path() + "/delta/packages";
        zip(folder.path() + "/delta/tree", deltaPackages + "/" + vci::platform::PLATFORM_TAG + "/delta.zip");
        manifest = manifestText(version(), EARLIER, vci::platform::PLATFORM_TAG, files);

        release.deltas = {{"1.6.0.0", "http://x/m6.json", {"http://x/c6.zip", "http://x/p6.zip"}},
                          {EARLIER, "http://x/m.json", {"http://x/c.zip", "http://x/p.zip"}}};
        // Captures this and reads the refusal text, packages and manifest only when called, so a
        // test can still alter them after SetUp. It leaves the packages and the manifest in
        // separate folders below the download root and returns the manifest's path.
        release.deltaDownload = [this](const vci::Downloader::Delta&, const std::string& downloadRoot) {
            if (!deltaRefusal.empty()) throw std::runtime_error(deltaRefusal);
            vci::testsupport::copyReplacing(deltaPackages, downloadRoot + "/" + vci::PACKAGES_FOLDER);
            const std::string path = downloadRoot + "/" + vci::DELTA_DOWNLOAD_FOLDER + "/m.json";
            writeFile(path, manifest);
            return path;
        };
    }

    // Installs, and checks what every way of installing must give: the new
    // version complete, the earlier one untouched, no delta download left.
    void installAndCheck() {
        // Taken here and not in SetUp, so that a file deliberately spoiled by a test counts as the
        // state to be preserved.
        const Tree earlierBefore = tree(earlier);
        vci::VciUpdateManager manager(metadataFolder());
        vci::install(*properties, manager);

        const std::string location = properties->getInstallLocation();
        Tree installed = tree(location);
        installed.erase("hooks-trace.log");  // the sample hooks' record of their calls
        // Compares with the unpacked packages and not with the files list, which some cases
        // falsify. As tree leaves out the installer's folder, the installer is checked separately
        // below.
        EXPECT_EQ(tree(fullTree), installed);
        EXPECT_TRUE(exists(location + "/" + vci::INSTALLER_FOLDER + "/" + properties->getInstallerExecutable()));
        EXPECT_EQ(earlierBefore, tree(earlier));
        EXPECT_EQ(pendingVersion(), version());
        EXPECT_FALSE(exists(properties->getDownloadLocation() + "/" + vci::DELTA_DOWNLOAD_FOLDER));
        EXPECT_FALSE(exists(properties->getPackagesRootForDownload()));
    }

    std::string earlier;
    std::string fullTree;
    std::string changedFile;
    std::vector<DeltaEntry> files;
    std::string deltaPackages;
    std::string manifest;
    std::string deltaRefusal;
};

TEST_F(DeltaInstallTest, OfferedDeltaFromTheInstalledVersionIsUsedInPlaceOfThePackages) {
    installAndCheck();

    // The exact list also proves that the full packages were not fetched in addition.
    EXPECT_EQ(release.steps, (Steps{std::string("delta ") + EARLIER, "installer beside it"}));
    expectLogged({std::string(vci::DELTA_UPDATE_STARTED) + EARLIER + vci::LOCATION_SEPARATOR + earlier});
    // Searches for part of an entry, whereas expectLogged needs the complete text up to the line's
    // end.
    EXPECT_NE(std::string::npos, log().find(std::string(vci::DELTA_UPDATE_DONE) + EARLIER + vci::DELTA_BYTES_DOWNLOADED));
}

TEST_F(DeltaInstallTest, NoDeltaFromAnInstalledVersionMeansThePackagesAsBefore) {
    release.deltas.erase(release.deltas.begin() + 1);
    installAndCheck();
    EXPECT_EQ(release.steps, (Steps{"packages", "installer beside it"}));
    expectNotLogged(vci::DELTA_UPDATE_STARTED);
}

// Declared ahead because FallbackCase takes a reference to the class, while the class needs the
// complete FallbackCase for its parameter interface.
class DeltaFallbackTest;

// One way to make the delta fail: spoil alters the prepared fixture before the installation, and
// reason is text expected in the log from the failure entry onwards.
struct FallbackCase {
    const char* name;
    std::function<void(DeltaFallbackTest&)> spoil;
    std::string reason;
};

class DeltaFallbackTest : public DeltaInstallTest, public ::testing::WithParamInterface<FallbackCase> {
public:
    // The test's view of the fixture, for the cases.
    std::string& refusal() { return deltaRefusal; }
    std::string& manifestOf() { return manifest; }
    std::vector<DeltaEntry>& entries() { return files; }
    const std::string& earlierFolder() const { return earlier; }
    const std::string& changed() const { return changedFile; }
    // Despite the name, this is the folder with the packed delta that the fake download copies,
    // not the unpacked tree beside it.
    std::string deltaTree() const { return folder.path() + "/delta/packages"; }
    std::string currentVersion() const { return version(); }
};

TEST_P(DeltaFallbackTest, AnyFailureOfTheDeltaFallsBackToThePackagesInTheSameRun) {
    // Runs after SetUp has built a working delta, so each case breaks just one thing.
    GetParam().spoil(*this);

    installAndCheck();

    // The delta is tried once, then the packages follow within the same installation.
    EXPECT_EQ(release.steps, (Steps{std::string("delta ") + EARLIER, "packages", "installer beside it"}));
    const std::string content = log();
    const std::string failed = std::string(vci::DELTA_UPDATE_FAILED) + EARLIER + ": ";
    const std::size_t at = content.find(failed);
    ASSERT_NE(std::string::npos, at) << content;
    // The search starts at the failure entry, so an earlier mention of the reason does not count.
    EXPECT_NE(std::string::npos, content.find(GetParam().reason, at)) << content.substr(at, 300);
    expectLogged({vci::DELTA_FALLBACK, "Download started"});
    expectNotLogged(vci::DELTA_UPDATE_DONE);
}

const FallbackCase FALLBACK_CASES[] = {
    {"RefusedDownload", [](DeltaFallbackTest& t) { t.refusal() = "Signature check failed for m.json"; },
     "Signature check failed for m.json"},
    {"ManifestOfAnotherRelease",
     [](DeltaFallbackTest& t) {
         // Keeps the entries correct and changes only the version, so the refusal must come from
         // the manifest's header.
         t.manifestOf() = manifestText("9.9.9.9", EARLIER, vci::platform::PLATFORM_TAG, t.entries());
     },
     "The delta manifest is for another version"},
    {"InstalledFileChanged",
     [](DeltaFallbackTest& t) {
         for (const auto& file : t.entries()) {
             if (file.fromEarlier) {
                 // Appends one character to the first file the manifest takes from the installed
                 // version and then stops. The fallback still succeeds because the full packages
                 // do not depend on that file.
                 vci::testsupport::writeFile(t.earlierFolder() + "/" + file.path, file.content + "!");
                 return;
             }
         }
     },
     "An installed file differs from the manifest"},
    {"DeltaFileNotAsListed",
     [](DeltaFallbackTest& t) {
         for (auto& file : t.entries()) {
             // Changes only the listed content; the packed file stays as it was. Its listed size
             // is then one byte too large and its hash differs.
             if (file.path == t.changed()) file.content += "!";
         }
         // The manifest is text already rendered in SetUp, so changed entries take effect only
         // after rendering it again.
         t.manifestOf() = manifestText(t.currentVersion(), EARLIER, vci::platform::PLATFORM_TAG, t.entries());
     },
     "A file of the new version differs from the manifest"},
    {"DeltaPackageUnusable",
     [](DeltaFallbackTest& t) {
         // The download itself still works and delivers this file; the failure comes later, when
         // it is unpacked.
         vci::testsupport::writeFile(t.deltaTree() + "/" + vci::platform::PLATFORM_TAG + "/delta.zip", "no zip");
     },
     ""},
};

// The case name ends the test's name, as in Cases/DeltaFallbackTest.(test)/RefusedDownload.
// GoogleTest needs these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DeltaFallbackTest, ::testing::ValuesIn(FALLBACK_CASES),
                         [](const ::testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.name); });

}  // namespace
