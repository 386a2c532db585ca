/*
 * Drives background updates from an installed earlier version to a newer release that offers a
 * delta, and judges them by the installer's log, the requests served and the files on disk. The
 * scenarios start from installEarlierAndPublishNewer, which also keeps the manifest as published.
 * Fault cases then spoil the installed base, the patch or the manifest, and sign again whatever
 * they changed in the release, so that the delta's own checks have to refuse it. The world, its
 * service and the earlier release are shared by the cases of a scenario, so logs are read from a
 * remembered position.
 */
#include "DeltaPatchRuns.h"

#include <gtest/gtest.h>

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "SampleConnectorLayout.h"
#include "vci/VciConstants.h"
#include "vci/testsupport/Archives.h"
#include "vci/testsupport/Files.h"
#include "vci/testsupport/TextSearch.h"

namespace fs = std::filesystem;
using vci::testsupport::contains;
using vci::testsupport::countOf;
using vci::testsupport::readFile;
using vci::testsupport::sha256Of;
using vci::testsupport::writeFile;

namespace {

constexpr char NEW_VERSION[] = "9.1.0.0";
constexpr std::size_t DATA_BYTES = 2 * 1024 * 1024;

// The fixed seed gives the same bytes on every call, so the data can be made again wherever it is
// needed instead of being kept. Random bytes hardly compress, so a small download cannot come from
// zipping alone.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

// The earlier version's data and the newer one's: a few bytes changed in three places.
std::string earlierData() { return randomBytes(DATA_BYTES, 17); }
// Four bytes are overwritten at 1000, 1048576 and 2097142, so the size stays 2097152 and the last
// edit ends six bytes before the end.
std::string newerData() {
    std::string data = earlierData();
    for (const std::size_t at : {std::size_t{1000}, DATA_BYTES / 2, DATA_BYTES - 10}) data.replace(at, 4, "edit");
    return data;
}

// A failed ASSERT leaves only this function and the caller carries on; the failure shows through
// HasFatalFailure.
void run(const std::string& line) { ASSERT_EQ(std::system(line.c_str()), 0) << line; }

// Quotes for the shell that std::system starts; the text itself must hold no single quote.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The failure line of the log, or "".
std::string failureLine(const std::string& log, const std::string& earlier) {
    // The result begins at the marker, not at the start of its log line. If no newline follows,
    // find gives npos and substr stops at the end of the log.
    const std::size_t start = log.find(vci::DELTA_UPDATE_FAILED + earlier);
    if (start == std::string::npos) return {};
    return log.substr(start, log.find('\n', start) - start);
}

}  // namespace

std::map<std::string, std::string> DeltaPatchRuns::installedFiles(const std::string& version) const {
    return vci::testsupport::describeTree(world.location(version), {sampleconnector::RUN_FOLDER, sampleconnector::TRACE_FILE});
}

std::string DeltaPatchRuns::dataFile() const { return "bin/" + platform() + "/data/big.bin"; }
std::string DeltaPatchRuns::newRelease() const { return world.path(std::string("releases/") + NEW_VERSION); }
std::string DeltaPatchRuns::deltaName(const std::string& ending) const { return "delta-" + earlier() + "-" + ending; }

// The version folder directly before the name keeps delta packages out of the count, and the space
// after it ends the match at the full file name. One fetch of the platform package and one of the
// common package make 2.
std::size_t DeltaPatchRuns::fullPackagesFetched(std::size_t since) const {
    const std::string prefix = std::string(" GET /releases/") + NEW_VERSION + "/";
    const std::string served = world.service().log().substr(since);
    return countOf(served, prefix + platform() + ".zip ") + countOf(served, prefix + "common.zip ");
}

void DeltaPatchRuns::installEarlierAndPublishNewer() {
    world.stopConnectors();
    world.clearHomeAndTemporaryFolder();
    // With the last case's newer release gone, the install below gets the earlier version. The
    // release is built again afterwards from a new copy, which also drops whatever that case
    // spoiled.
    fs::remove_all(newRelease());
    // The earlier release and the service outlast a case, so they are set up on the first call
    // only.
    if (earlierRelease.empty()) {
        const std::string tree = world.copyOfSampleConnector("earlier-patched");
        writeFile(tree + "/" + dataFile(), earlierData());
        earlierRelease = world.makeRelease(earlier(), world.builtInstallerVersion(), {tree, {}});
        world.startService();
    }
    const EndToEndWorld::Run install = world.runInstaller({"-mode", "silent"});
    ASSERT_EQ(install.exitCode, 0) << install.err << world.log();
    ASSERT_NE(world.waitForConnector(earlier()), 0) << world.log();
    const std::string tree = world.copyOfSampleConnector("newer-patched");
    writeFile(tree + "/" + dataFile(), newerData());
    world.makeRelease(NEW_VERSION, NEW_VERSION, {tree, {earlierRelease}});
    // Read before a case can rewrite the manifest, because expectTheManifestsFiles measures the
    // result against this text.
    publishedManifest = readFile(newRelease() + "/" + deltaName(platform() + "-manifest.json"));
}

// Has to come after the last write to the file, since the signature covers its bytes. The signed
// comment names the file, the new version and the version the delta starts from.
void DeltaPatchRuns::signAgain(const std::string& file) {
    const std::string name = fs::path(file).filename().string();
    EndToEndWorld::sign(file, world.path("keys/release.sec"),
                        "file:" + name + "\tversion:" + NEW_VERSION + "\tfrom:" + earlier());
    // The statement tells the truth about the spoiled file too, so that what
    // refuses it is the delta's own check.
    world.restate(newRelease());
}

// The patch sits two archives deep: the package holds an inner zip, and that holds the patch. Both
// are unpacked, the patch is replaced by what change returns, and the archives are rebuilt from
// the inside out before signing.
void DeltaPatchRuns::rewritePatch(const std::function<std::string(const std::string&)>& change) {
    const std::string package = newRelease() + "/" + deltaName(platform() + ".zip");
    const std::string innerName = platform() + "/vespraconnector-" + platform() + ".zip";
    const std::string work = world.path("rewrite");
    // The folder is the same for each call, and files left in it would be zipped into the new
    // inner archive.
    fs::remove_all(work);
    const std::string extract = "python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' ";
    run(extract + quoted(package) + " " + quoted(work + "/outer"));
    run(extract + quoted(work + "/outer/" + innerName) + " " + quoted(work + "/inner"));
    const std::string patch = work + "/inner/" + vci::DELTA_PATCH_FOLDER + "/" + dataFile() + vci::DELTA_PATCH_ENDING;
    // Had the data file travelled whole, there would be no patch to spoil and the case would test
    // nothing.
    ASSERT_TRUE(fs::exists(patch)) << "the data file was not patched";
    writeFile(patch, change(readFile(patch)));
    vci::testsupport::zipFolder(work + "/inner", work + "/inner.zip");
    vci::testsupport::writeZip(package, {{innerName, readFile(work + "/inner.zip")}});
    signAgain(package);
}

void DeltaPatchRuns::rewriteManifest(const std::function<std::string(const std::string&)>& change) {
    const std::string manifest = newRelease() + "/" + deltaName(platform() + "-manifest.json");
    writeFile(manifest, change(readFile(manifest)));
    signAgain(manifest);
}

// Checks both directions: the listed files must have the published hashes, and the set of files
// found must equal the set listed, so an extra file fails as well as a lacking one.
void DeltaPatchRuns::expectTheManifestsFiles(const std::string& what) {
    const std::string location = world.location(NEW_VERSION);
    Poco::JSON::Parser parser;
    const auto manifest = parser.parse(publishedManifest).extract<Poco::JSON::Object::Ptr>();
    const auto files = manifest->getArray(vci::DELTA_KEY_FILES);
    std::set<std::string> listed;
    for (std::size_t i = 0; i < files->size(); ++i) {
        const auto file = files->getObject(static_cast<unsigned>(i));
        const std::string path = file->getValue<std::string>(vci::DELTA_KEY_PATH);
        listed.insert(path);
        EXPECT_EQ(sha256Of(readFile(location + "/" + path)), file->getValue<std::string>(vci::DELTA_KEY_SHA256))
            << what << ": " << path;
    }
    std::set<std::string> present;
    for (const auto& entry : fs::recursive_directory_iterator(location)) {
        const std::string relative = entry.path().lexically_relative(location).generic_string();
        // The first path component; for a file at the top, find gives npos and this is the whole
        // name. Folders are skipped below, so an empty one goes unnoticed.
        const std::string first = relative.substr(0, relative.find('/'));
        if (!entry.is_regular_file() || first == vci::INSTALLER_FOLDER || first == sampleconnector::RUN_FOLDER ||
            relative == sampleconnector::TRACE_FILE) {
            continue;
        }
        present.insert(relative);
    }
    EXPECT_EQ(present, listed) << what;
}

void DeltaPatchRuns::updateByPatches() {
    installEarlierAndPublishNewer();
    const std::map<std::string, std::string> before = installedFiles(earlier());
    const EndToEndWorld::Run update = updateInBackground();
    ASSERT_EQ(update.exitCode, 0) << update.err << world.log();
    const std::string log = world.log();
    EXPECT_FALSE(contains(log, vci::DELTA_UPDATE_FAILED)) << log;
    // Counted from the start of the service's log, so the earlier version's install is covered
    // too; its packages lie under another version and do not match.
    EXPECT_EQ(fullPackagesFetched(0), 0u) << world.service().log();
    // The data file and the properties (their version changed) are patched.
    const std::size_t done = log.find(vci::DELTA_UPDATE_DONE + earlier());
    ASSERT_NE(done, std::string::npos) << log << world.service().log();
    const std::string line = log.substr(done, log.find('\n', done) - done);
    EXPECT_TRUE(contains(line, vci::DELTA_FILES_PATCHED + std::string("2"))) << line;
    const std::size_t bytes = line.find(vci::DELTA_BYTES_DOWNLOADED);
    ASSERT_NE(bytes, std::string::npos) << line;
    // The bound is 209715 bytes, a tenth of the data file, which sending that file whole would far
    // exceed. stoull stops at the first character that is no digit, so text after the number does
    // no harm.
    EXPECT_LT(std::stoull(line.substr(bytes + std::string(vci::DELTA_BYTES_DOWNLOADED).size())), DATA_BYTES / 10) << line;
    expectTheManifestsFiles("by patches");
    EXPECT_EQ(installedFiles(earlier()), before);
}

void DeltaPatchRuns::expectFallback(const std::string& what, const std::string& reason,
                                    const std::map<std::string, std::string>& before) {
    // Both positions are taken after the install, so only what this update logs and requests is
    // judged.
    const std::size_t logStart = world.log().size();
    const std::size_t servedStart = world.service().log().size();
    const EndToEndWorld::Run update = updateInBackground();
    // A refused delta is no failed update: the run still has to exit with 0, by way of the full
    // packages.
    ASSERT_EQ(update.exitCode, 0) << what << update.err << world.log();
    const std::string log = world.log().substr(logStart);
    const std::string line = failureLine(log, earlier());
    EXPECT_TRUE(contains(line, reason)) << what << ": " << line << "\n" << log;
    EXPECT_TRUE(contains(log, vci::DELTA_FALLBACK)) << what << log;
    EXPECT_FALSE(contains(log, vci::DELTA_UPDATE_DONE)) << what << log;
    EXPECT_EQ(fullPackagesFetched(servedStart), 2u) << what << world.service().log();
    expectTheManifestsFiles(what);
    EXPECT_EQ(installedFiles(earlier()), before) << what;
}

void DeltaPatchRuns::eachPatchFaultFallsBack() {
    const struct {
        const char* what;
        std::function<void()> spoil;
    } cases[] = {
        {"a base file changed on disk",
         [&] {
             // One bit flips at byte 699050, away from the three edits. The size stays the same,
             // so only the content gives the change away.
             std::string data = earlierData();
             data[DATA_BYTES / 3] ^= 1;
             writeFile(world.location(earlier()) + "/" + dataFile(), data);
         }},
        {"a patch cut short", [&] { rewritePatch([](const std::string& patch) { return patch.substr(0, patch.size() / 2); }); }},
        {"a patch for another base",
         [&] {
             // The same bytes a little further on: the patch copies from places
             // where the installed base holds other bytes.
             const std::string base = earlierData();
             const std::string otherBase = base.substr(1000) + base.substr(0, 1000);
             writeFile(world.path("other-base"), otherBase);
             writeFile(world.path("newer"), newerData());
             // The patch is sound for its own base, so only applying it to the installed file can
             // go wrong. A window of 2^23 bytes, 8 MiB, spans the whole 2 MiB base.
             run("zstd -q -q -f -19 --long=23 --patch-from=" + quoted(world.path("other-base")) + " " +
                 quoted(world.path("newer")) + " -o " + quoted(world.path("other.zstpatch")));
             rewritePatch([&](const std::string&) { return readFile(world.path("other.zstpatch")); });
         }},
        {"a patch whose result differs from the manifest",
         [&] {
             // The patch still applies, but its result no longer has the listed hash. The
             // replacement is a hash of the same form, so the manifest stays well formed.
             rewriteManifest([](std::string text) {
                 const std::string hash = sha256Of(newerData());
                 return text.replace(text.find(hash), hash.size(), sha256Of("other bytes"));
             });
         }},
    };
    for (const auto& c : cases) {
        installEarlierAndPublishNewer();
        // An ASSERT that failed in the setup returned only from there, so the loop has to stop
        // here before it spoils a half-made world.
        if (::testing::Test::HasFatalFailure()) return;
        c.spoil();
        // The snapshot is taken after the spoiling, so a base edited on disk must come through the
        // update with its edit, not repaired.
        expectFallback(c.what, dataFile(), installedFiles(earlier()));
    }
}

void DeltaPatchRuns::manifestsPastTheLimitsFallBack(long& baseline, long& peak) {
    baseline = 0;
    peak = 0;
    const struct {
        const char* what;
        std::function<std::string(const std::string&)> change;
        const char* reason;
    } cases[] = {
        // What any fallback costs: a manifest refused at its version.
        {"of another version",
         [](std::string text) {
             // The key is searched together with its value, spaced as the manifest writes it. If
             // that spacing changes, find gives npos and replace throws.
             const std::string key = std::string("\"") + vci::DELTA_KEY_VERSION + "\": \"" + NEW_VERSION + "\"";
             return text.replace(text.find(key), key.size(), std::string("\"") + vci::DELTA_KEY_VERSION + "\": \"9.9.9.9\"");
         },
         "another version"},
        {"more entries than allowed",
         [](const std::string& text) {
             std::ostringstream many;
             // Everything before the first array is kept, the version included, so the entry count
             // is what gets this manifest refused.
             const std::string head = text.substr(0, text.find('['));
             many << head << "[";
             // Counting from 0 up to and including the limit gives one entry more than allowed.
             for (std::size_t i = 0; i <= vci::DELTA_MANIFEST_MOST_FILES; ++i) {
                 // Each entry has a folder of its own, f0, f1 and so on, so folders made too early
                 // would show on disk. Mode 420 is octal 0644 in decimal, as JSON has no octal
                 // numbers.
                 many << (i ? "," : "") << "{\"path\":\"f" << i << "/x\",\"size\":0,\"sha256\":\"" << sha256Of("")
                      << "\",\"mode\":420,\"fromEarlier\":true}";
             }
             many << "]}\n";
             return many.str();
         },
         "more files than"},
        {"more bytes than allowed",
         [](const std::string& text) { return text + std::string(vci::DELTA_MANIFEST_MOST_BYTES, ' '); }, "larger than"},
    };
    for (const auto& c : cases) {
        installEarlierAndPublishNewer();
        if (::testing::Test::HasFatalFailure()) return;
        rewriteManifest(c.change);
        const auto before = installedFiles(earlier());
        const std::size_t logStart = world.log().size();
        const std::size_t servedStart = world.service().log().size();
        const EndToEndWorld::Run update = updateInBackground();
        ASSERT_EQ(update.exitCode, 0) << c.what << update.err << world.log();
        // c is a reference into cases, so comparing addresses finds the first case, whose run sets
        // the baseline. The other two share peak: runs of 50000, 60000 and 55000 KiB would give
        // baseline 50000 and peak 60000.
        long& measured = &c == &cases[0] ? baseline : peak;
        measured = std::max(measured, update.peakResidentKb);
        std::cout << c.what << ": peak resident size " << update.peakResidentKb / 1024 << " MiB\n";
        const std::string log = world.log().substr(logStart);
        EXPECT_TRUE(contains(failureLine(log, earlier()), c.reason)) << c.what << log;
        EXPECT_EQ(fullPackagesFetched(servedStart), 2u) << c.what << world.service().log();
        EXPECT_EQ(installedFiles(earlier()), before) << c.what;
        // Nothing of the manifest's folders was made on the way.
        EXPECT_FALSE(fs::exists(world.location(NEW_VERSION) + "/f0")) << c.what;
    }
}
