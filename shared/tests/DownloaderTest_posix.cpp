#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Poco/Exception.h>
#include <Poco/File.h>

#include "DownloaderTest.h"
#include "vci/WebServiceClientException.h"

// Owner-only folders are told by their mode bits here; the Windows half of the
// folder rule keeps its own access list.
TEST_F(DownloaderTest, FoldersInTheSharedTemporaryDirectoryAreTheUsersOwn) {
    TemporaryFolder downloads;
    const std::string root = downloads.join("made/v1.0.0.0");
    InspectableDownloader downloader(root);
    TemporaryFolder emptyReleases;
    ReleaseServiceProcess service(emptyReleases.path());
    ScopedEnvironmentVariable url(vci::ENV_SERVICE, service.baseUrl());
    auto webClient = client();
    // The folders are made before the service is asked, so they exist even
    // though this service has no release to offer.
    EXPECT_THROW(downloader.downloadConnectorFiles(webClient), vci::WebServiceClientException);
    for (const std::string folder : {downloads.join("made"), root}) {
        struct stat status {};
        ASSERT_EQ(0, ::lstat(folder.c_str(), &status)) << folder;
        EXPECT_EQ(0700u, status.st_mode & 0777u) << folder;
    }

    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a folder that belongs to another user needs root";
    }
    const std::string planted = downloads.join("planted");
    Poco::File(planted).createDirectories();
    ASSERT_EQ(0, ::chown(planted.c_str(), 65534, 65534));
    InspectableDownloader refused(planted + "/v1.0.0.0");
    EXPECT_THROW(refused.downloadConnectorFiles(webClient), Poco::FileAccessDeniedException);
    EXPECT_FALSE(Poco::File(planted + "/v1.0.0.0").exists());
}

