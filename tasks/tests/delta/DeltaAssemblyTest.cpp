/*
 * Tests building a new version's folder from an installed earlier version and a delta, and parsing
 * the manifest that drives this. The fixture's file list is rendered as JSON by manifestText,
 * DeltaManifest parses it, and DeltaAssembly completes a staging folder that already holds the
 * delta's own files. The assembly tests compare whole trees, or cause one mismatch at a time from
 * the same good state. The manifest tests need no installed version and alter the manifest text
 * instead.
 */
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "delta/DeltaAssembly.h"
#include "delta/DeltaFiles.h"
#include "delta/DeltaFixture.h"
#include "delta/DeltaManifest.h"
#include "vci/PlatformProfile.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/TemporaryFolder.h"

namespace {

constexpr char NEW[] = "1.8.0.2";
constexpr char EARLIER[] = "1.7.0.10";
const std::string PLATFORM = vci::platform::PLATFORM_TAG;
const std::string PROGRAM = "bin/" + PLATFORM + "/sampleconnector";

// An installed earlier version, and a new one made of three files taken from
// it (one of them a program), one changed and one new.
class DeltaAssemblyTest : public ::testing::Test {
protected:
    // Also called again by the refusal test for each case, so it has to rebuild both the installed
    // folder and the file list completely.
    void SetUp() override {
        placeFile(installed, PROGRAM, "program", 0755);
        // 3 * 1024 * 1024 + 17 is 3145745 bytes, an odd number, so reading in blocks of 1024 bytes
        // or a larger power of two ends with a partial block.
        placeFile(installed, "bin/" + PLATFORM + "/lib/libsame.so", std::string(3 * 1024 * 1024 + 17, 'x'), 0644);
        placeFile(installed, "props/generated.properties", "connector.version=1.7.0.10\n", 0644);
        placeFile(installed, "bin/" + PLATFORM + "/changed.txt", "old", 0644);
        // Left out of the list below: assembly that simply took over the whole earlier folder
        // would bring this file along and fail the tree comparison.
        placeFile(installed, "bin/" + PLATFORM + "/dropped.txt", "gone in the new version", 0644);
        // The flag at the end tells whether the file comes from the installed version. Those
        // entries repeat the content and mode placed above, or the good case would be refused.
        files = {
            {PROGRAM, "program", 0755, true},
            {"bin/" + PLATFORM + "/changed.txt", "new content", 0600, false},
            {"bin/" + PLATFORM + "/lib/libsame.so", std::string(3 * 1024 * 1024 + 17, 'x'), 0644, true},
            {"common/new.txt", "new file", 0640, false},
            {"props/generated.properties", "connector.version=1.7.0.10\n", 0644, true},
        };
    }

    // The delta's own files, as unpacking its packages puts them into staging.
    void unpackDelta() {
        // Files taken from the earlier version are left out, because assembly has to create them
        // in staging itself.
        for (const auto& file : files) {
            if (!file.fromEarlier) placeFile(staging, file.path, file.content, file.mode);
        }
    }
    vci::DeltaManifest manifest() const {
        // The versions and the platform are passed twice: once written into the text, once as what
        // the parser must find there.
        return vci::DeltaManifest::parse(manifestText(NEW, EARLIER, PLATFORM, files), NEW, EARLIER, PLATFORM);
    }

    // Every file below the folder: content and, where kept, mode.
    static std::map<std::string, std::string> tree(const std::string& folder) {
        // Keys are relative paths with forward slashes on each platform, so they compare equal to
        // manifest paths. Where modes are kept, the program's value is "program mode 493", 0755 in
        // decimal; elsewhere it is just "program".
        std::map<std::string, std::string> result;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.is_directory()) continue;
            const auto mode = static_cast<unsigned>(entry.status().permissions()) & 0777U;
            result[entry.path().lexically_relative(folder).generic_string()] =
                vci::testsupport::readFile(entry.path()) +
                (vci::deltafiles::keepsModes() ? " mode " + std::to_string(mode) : std::string());
        }
        return result;
    }
    // Built from the list alone and in the same format as tree, so comparing the two maps finds
    // missing, surplus and altered files at once.
    std::map<std::string, std::string> expectedTree() const {
        std::map<std::string, std::string> result;
        for (const auto& file : files) {
            result[file.path] =
                file.content + (vci::deltafiles::keepsModes() ? " mode " + std::to_string(file.mode) : std::string());
        }
        return result;
    }

    // Declared before the paths below, whose initialisers use it.
    vci::testsupport::TemporaryFolder folder;
    std::string installed = folder.makeFolder("v1.7.0.10");
    std::string staging = folder.join(".v1.8.0.2.staging");
    std::vector<DeltaEntry> files;
};

TEST_F(DeltaAssemblyTest, GoodDeltaGivesExactlyTheNewTreeAndLeavesTheInstalledOneAlone) {
    const auto installedBefore = tree(installed);
    unpackDelta();

    vci::DeltaAssembly::assemble(manifest(), installed, staging);

    EXPECT_EQ(expectedTree(), tree(staging));
    EXPECT_EQ(installedBefore, tree(installed));
}

TEST_F(DeltaAssemblyTest, AnythingThatDoesNotMatchTheManifestIsRefused) {
    // Each reason is only a part of the expected message. It makes sure that the case fails for
    // its own cause and not through some other mismatch.
    const struct {
        const char* what;
        std::function<void()> change;
        std::string reason;
    } cases[] = {
        {"installed file changed, same size",
         [&] { placeFile(installed, PROGRAM, "PROGRAM", 0755); }, "An installed file differs from the manifest: " + PROGRAM},
        {"installed file grown",
         [&] { placeFile(installed, PROGRAM, "program and more", 0755); }, "An installed file differs from the manifest: " + PROGRAM},
        {"installed file missing",
         [&] { std::filesystem::remove(installed + "/" + PROGRAM); }, "Cannot open the installed file"},
        {"installed file is a folder",
         [&] {
             std::filesystem::remove(installed + "/" + PROGRAM);
             std::filesystem::create_directories(installed + "/" + PROGRAM);
         },
         "Not a regular file"},
        {"delta file tampered",
         [&] { placeFile(staging, "common/new.txt", "new File", 0640); }, "A file of the new version differs from the manifest: common/new.txt"},
        {"delta file missing",
         [&] { std::filesystem::remove(staging + "/common/new.txt"); }, "A file of the manifest is missing: common/new.txt"},
        {"unlisted file in the delta",
         [&] { placeFile(staging, "bin/extra.txt", "extra", 0644); }, "A file the manifest does not list: bin/extra.txt"},
        {"delta carries a file the manifest takes from the earlier version",
         [&] { placeFile(staging, PROGRAM, "program", 0755); }, "Cannot create"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused assembly may leave files in staging, and one case puts a folder in the
        // program's place. Both trees are therefore removed before SetUp and unpackDelta restore
        // the good state.
        std::filesystem::remove_all(staging);
        std::filesystem::remove_all(installed);
        SetUp();
        unpackDelta();
        // Must follow the rebuilding above, which would otherwise undo the change.
        c.change();
        try {
            vci::DeltaAssembly::assemble(manifest(), installed, staging);
            // Reached only when assemble did not throw. The failure is recorded and the remaining
            // cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string::npos, std::string(error.what()).find(c.reason)) << "refused: " << error.what();
        }
    }
}

TEST(DeltaManifestTest, ReadsAManifestBelowANonAsciiFolder) {
    vci::testsupport::TemporaryFolder folder;
    const std::string manifest = folder.writeFile(std::string(vci::testsupport::NON_ASCII_NAME) + "/delta.json",
                                                  manifestText(NEW, EARLIER, PLATFORM, {{"bin/a", "a", 0755, true}}));
    // The count shows that the file was really opened and parsed under the non-ASCII path, not
    // merely that nothing was thrown.
    EXPECT_EQ(1u, vci::DeltaManifest::read(manifest, NEW, EARLIER, PLATFORM).files.size());
}

TEST(DeltaManifestTest, ManifestOfAnotherReleaseOrWithUnusablePathsIsRefused) {
    const std::string platform = PLATFORM;
    const std::vector<DeltaEntry> good = {{"bin/a", "a", 0755, true}, {"props/b", "b", 0644, false}};
    // The unaltered text is accepted first, so the refusals below come from the alteration and not
    // from a fault in the common base.
    EXPECT_EQ(2u, vci::DeltaManifest::parse(manifestText(NEW, EARLIER, platform, good), NEW, EARLIER, platform).files.size());

    // Puts the path under test beside the valid entry bin/a. That is why "bin/a" counts as a
    // duplicate and "bin/a/x" needs a folder where a file is listed. Paths go into the JSON
    // unescaped: the backslash case writes two backslashes, which JSON reads as one.
    const auto withPath = [&](const std::string& path) {
        return manifestText(NEW, EARLIER, platform, {{"bin/a", "a", 0755, true}, {path, "b", 0644, false}});
    };
    // Changes only the first occurrence. "mode": 493 is 0755 of bin/a, and 4096 is 010000 in
    // octal, one more than the twelve permission bits can hold. Text that does not occur makes
    // replace throw std::out_of_range while the table is built, so a change of manifestText's
    // format shows up here.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = manifestText(NEW, EARLIER, platform, good);
        return text.replace(text.find(from), from.size(), to);
    };
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"another version", manifestText("1.8.0.3", EARLIER, platform, good)},
        {"another earlier version", manifestText(NEW, "1.7.0.9", platform, good)},
        {"another platform", manifestText(NEW, EARLIER, platform == "win64" ? "linux64" : "win64", good)},
        {"climbs out", withPath("bin/../../x")},
        {"dot", withPath("bin/./x")},
        {"empty component", withPath("bin//x")},
        {"absolute", withPath("/etc/x")},
        {"backslash", withPath("bin\\\\x")},
        {"drive", withPath("c:x")},
        {"trailing slash", withPath("bin/")},
        {"twice", withPath("bin/a")},
        {"installer's folder", withPath("vci/props/generated.properties")},
        {"patches' folder", withPath(".delta-patches/x")},
        {"a file where another's folder is", withPath("bin/a/x")},
        {"patch without its base", replaced("\"fromEarlier\": false", "\"fromEarlier\": false, \"source\": \"patch\"")},
        {"source and fromEarlier disagree", replaced("\"fromEarlier\": true", "\"fromEarlier\": true, \"source\": \"delta\"")},
        {"unknown source", replaced("\"fromEarlier\": false", "\"fromEarlier\": false, \"source\": \"elsewhere\"")},
        {"a key twice", replaced("\"mode\": 493", "\"mode\": 493, \"mode\": 420")},
        {"negative size", replaced("\"size\": 1", "\"size\": -1")},
        {"fractional size", replaced("\"size\": 1", "\"size\": 1.5")},
        {"mode out of range", replaced("\"mode\": 493", "\"mode\": 4096")},
        {"hash of 65 digits", replaced("\"sha256\": \"", "\"sha256\": \"a")},
        {"fromEarlier no boolean", replaced("\"fromEarlier\": true", "\"fromEarlier\": 1")},
        {"no files", replaced("\"files\"", "\"filez\"")},
        {"no object", "[]"},
        {"no JSON", "{\"version\": "},
    };
    for (const auto& c : cases) {
        // Demands DeltaRefused itself, so broken JSON must not surface as some other exception
        // type.
        EXPECT_THROW(vci::DeltaManifest::parse(c.text, NEW, EARLIER, platform), vci::DeltaRefused) << c.what;
    }
}

}  // namespace
