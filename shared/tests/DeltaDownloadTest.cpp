/*
 * Checks downloadDelta(), which fetches the archives and manifest of a delta, verifies their
 * signatures and unpacks the archives into the packages folder. The fixture writes and signs the
 * delta files in a release folder and builds their URLs itself, so the downloader is told what to
 * fetch. In both tests the delta is complete before the releases are stated and the service
 * starts. One test follows a good delta to its unpacked packages, the other spoils one file per
 * case and checks that the packages folder is left as it was.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Poco/File.h>

#include "DownloaderTest.h"

namespace {

constexpr const char* EARLIER = "1.2.8.0";
const std::string DELTA_PLATFORM = std::string("delta-") + EARLIER + "-" + PLATFORM + ".zip";
const std::string DELTA_COMMON = std::string("delta-") + EARLIER + "-common.zip";
const std::string DELTA_MANIFEST = std::string("delta-") + EARLIER + "-" + PLATFORM + "-manifest.json";

// A release folder that also holds a delta from EARLIER, signed as the
// packaging signs it; the service serves it as files only.
class DeltaDownloadTest : public DownloaderTest {
protected:
    // Each delta archive wraps a zip of its own, so unpacking it once leaves a zip under
    // packages/, in the subfolder its entry names. The inner zips stay in scratch for the tests to
    // compare with.
    void writeDelta(const std::string& folder) {
        const std::string inner = scratch.join("inner");
        writeZip(inner + "/p.zip", {{"bin/changed.txt", "changed"}});
        writeZip(inner + "/c.zip", {{"props/new.txt", "new"}});
        writeZip(folder + "/" + DELTA_PLATFORM, {{PLATFORM + "/vespraconnector-" + PLATFORM + ".zip", readFile(inner + "/p.zip")}});
        writeZip(folder + "/" + DELTA_COMMON, {{"common/vespraconnector-common.zip", readFile(inner + "/c.zip")}});
        writeFile(folder + "/" + DELTA_MANIFEST, "{}");
        for (const auto& name : {DELTA_PLATFORM, DELTA_COMMON, DELTA_MANIFEST}) {
            // The last argument is the version the delta starts from. Refusals report it as
            // "from", and a signature made without it does not pass for a delta.
            keys.sign(folder + "/" + name, CONNECTOR_VERSION, "release", "", EARLIER);
        }
    }
    vci::Downloader::Delta delta(const ReleaseServiceProcess& service) const {
        const std::string base = service.baseUrl() + "releases/" + LATEST_VERSION + "/";
        return {EARLIER, base + DELTA_MANIFEST, {base + DELTA_PLATFORM, base + DELTA_COMMON}};
    }
};

TEST_F(DeltaDownloadTest, DeltaIsUnpackedLikeFullPackagesInAFolderOfItsOwn) {
    writeDelta(release);
    keys.stateReleases(scratch.join("releases"));
    ReleaseServiceProcess service(scratch.join("releases"));
    ScopedEnvironmentVariable serviceUrl(vci::ENV_SERVICE, service.baseUrl());
    TemporaryFolder downloads;
    const std::string root = downloads.join("v1.0.0.0");
    writeFile(root + "/notes.zip", "not a package");
    // Has to be gone by the end: the delta's folder is cleared for a new download, not added to.
    writeFile(root + "/_delta/leftover.txt", "from a killed run");
    InspectableDownloader downloader(root);
    trustReleaseKey(downloader);
    auto webClient = client();

    const std::string manifest = downloader.downloadDelta(webClient, delta(service));

    EXPECT_EQ(in(in(root, "_delta"), DELTA_MANIFEST), manifest);
    EXPECT_EQ("{}", readFile(manifest));
    EXPECT_FALSE(Poco::File(in(root, "_delta/leftover.txt")).exists());
    // Equal bytes show that the inner zips came out whole and were not unpacked in turn.
    EXPECT_EQ(readFile(scratch.join("inner/p.zip")),
              readFile(root + "/packages/" + PLATFORM + "/vespraconnector-" + PLATFORM + ".zip"));
    EXPECT_EQ(readFile(scratch.join("inner/c.zip")), readFile(root + "/packages/common/vespraconnector-common.zip"));
    EXPECT_EQ("not a package", readFile(root + "/notes.zip"));
    // Three files and their three signatures, six sizes in all, have to add up to exactly what the
    // downloader counted.
    std::uint64_t served = 0;
    for (const auto& name : {DELTA_PLATFORM, DELTA_COMMON, DELTA_MANIFEST}) {
        served += Poco::File(release + "/" + name).getSize() + Poco::File(release + "/" + name + ".minisig").getSize();
        EXPECT_FALSE(Poco::File(in(root, name)).exists()) << name;
    }
    EXPECT_EQ(served, downloader.deltaBytesDownloaded());
}

TEST_F(DeltaDownloadTest, RefusedDeltaFileIsDeletedAndNothingIsUnpacked) {
    const struct {
        const char* what;
        std::function<void(const std::string& folder)> tamper;
        std::string refused;
        std::string reason;
    } cases[] = {
        {"full package's signature", [&](const std::string& f) { keys.sign(f + "/" + DELTA_COMMON, CONNECTOR_VERSION); },
         DELTA_COMMON, "the signature is for from (none), not 1.2.8.0"},
        {"delta from another version",
         [&](const std::string& f) { keys.sign(f + "/" + DELTA_PLATFORM, CONNECTOR_VERSION, "release", "", "1.2.7.0"); },
         DELTA_PLATFORM, "the signature is for from 1.2.7.0, not 1.2.8.0"},
        {"delta of another release",
         [&](const std::string& f) { keys.sign(f + "/" + DELTA_MANIFEST, "1.2.8.5", "release", "", EARLIER); },
         DELTA_MANIFEST, "the signature is for version 1.2.8.5, not 1.2.9.0"},
        {"tampered manifest", [&](const std::string& f) { writeFile(f + "/" + DELTA_MANIFEST, "{ }"); }, DELTA_MANIFEST,
         "the signature does not match the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryFolder releases;
        writeRelease(releases.join(LATEST_VERSION));
        writeDelta(releases.join(LATEST_VERSION));
        // Spoils the folder after signing and before the release is stated, so the refusal comes
        // from the file's own signature and not from the statement.
        c.tamper(releases.join(LATEST_VERSION));
        keys.stateReleases(releases.path());
        ReleaseServiceProcess service(releases.path());
        ScopedEnvironmentVariable serviceUrl(vci::ENV_SERVICE, service.baseUrl());
        TemporaryFolder downloads;
        const std::string root = downloads.join("v1.0.0.0");
        writeFile(root + "/packages/old.txt", "from an earlier run");
        InspectableDownloader downloader(root);
        trustReleaseKey(downloader);
        auto webClient = client();

        const std::string refusal = refusalOf([&] { downloader.downloadDelta(webClient, delta(service)); });

        const std::string refused = in(in(root, "_delta"), c.refused);
        EXPECT_EQ("Signature check failed for " + refused + ": " + c.reason, refusal);
        EXPECT_FALSE(Poco::File(refused).exists());
        EXPECT_FALSE(Poco::File(refused + vci::SIGNATURE_SUFFIX).exists());
        std::vector<std::string> packages;
        // The whole listing is compared because the archives that were not spoiled must not be
        // unpacked either: with the common archive refused, the good platform archive leaves
        // nothing here.
        Poco::File(root + "/packages").list(packages);
        EXPECT_EQ(std::vector<std::string>{"old.txt"}, packages);
    }
}

}  // namespace
