#include <gtest/gtest.h>

#include <Poco/Exception.h>

#include "DownloaderTest.h"

// The temporary folder is the user's own on Windows, so nobody else can plant a
// folder there; what the download folders still meet is a missing path or a
// file where a folder goes.
TEST_F(DownloaderTest, DownloadFoldersAreMadeWithTheirParentsAndAFileInTheirPlaceIsRefused) {
    keys.stateReleases(scratch.join("releases"));
    ReleaseServiceProcess service(scratch.join("releases"));
    ScopedEnvironmentVariable url(vci::ENV_SERVICE, service.baseUrl());
    auto webClient = client();
    TemporaryFolder downloads;

    InspectableDownloader made(downloads.join("made/deeper/v1.0.0.0"));
    trustReleaseKey(made);
    made.downloadConnectorFiles(webClient);
    EXPECT_EQ("platform", readFile(downloads.join("made/deeper/v1.0.0.0/packages/" + PLATFORM + "/bin.txt")));

    writeFile(downloads.join("planted"), "not a folder");
    InspectableDownloader refused(downloads.join("planted/v1.0.0.0"));
    trustReleaseKey(refused);
    EXPECT_THROW(refused.downloadConnectorFiles(webClient), Poco::FileException);
    EXPECT_EQ("not a folder", readFile(downloads.join("planted")));
}
