#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "DownloaderTestSupport.h"
#include "vci/PlatformProfile.h"
#include "vci/VciLog.h"
#include "vci/WebServiceClientFactory.h"
#include "vci/constants/EnvironmentVariables.h"

constexpr const char* CONNECTOR_VERSION = "1.2.9.0";
constexpr const char* LATEST_VERSION = "1.2.10.0";
constexpr const char* INSTALLER_ARCHIVE = "vespraconnectorinstaller.zip";
// The platform's package, the one the release-data request asks for.
const std::string PLATFORM = vci::platform::PLATFORM_TAG;
const std::string PLATFORM_ARCHIVE = PLATFORM + ".zip";

// A file of a folder, as the downloader names it.
inline std::string in(const std::string& folder, const std::string& name) {
    return folder + vci::platform::PATH_SEPARATOR + name;
}

// A release folder signed with the test's key, a log of the test's own, and the
// downloader's refusals checked against that log.
class DownloaderTest : public ::testing::Test {
protected:
    DownloaderTest()
        : logFile(scratch.join("vci.log")), log(vci::ENV_DEBUG_LOG, logFile),
          release(scratch.join(std::string("releases/") + LATEST_VERSION)) {
        writeRelease(release);
        vci::VciLog::openLog();
    }
    ~DownloaderTest() override { vci::VciLog::closeLog(); }

    // A release signed as the packaging signs it: packages for the connector
    // version, the installer archive for the release's own version.
    void writeRelease(const std::string& folder) {
        writeZip(folder + "/" + PLATFORM_ARCHIVE, {{PLATFORM + "/bin.txt", "platform"}, {"shared.txt", "from " + PLATFORM}});
        writeZip(folder + "/common.zip", {{"common/props.txt", "common"}, {"shared.txt", "from common"}});
        writeZip(folder + "/" + INSTALLER_ARCHIVE, {{"props/generated.properties", "installer.version=1"}});
        keys.sign(folder + "/" + PLATFORM_ARCHIVE, CONNECTOR_VERSION);
        keys.sign(folder + "/common.zip", CONNECTOR_VERSION);
        keys.sign(folder + "/" + INSTALLER_ARCHIVE, LATEST_VERSION);
    }

    void trustReleaseKey(vci::Downloader& downloader, const std::string& packagesVersion = CONNECTOR_VERSION) {
        downloader.setSignatureCheck(vci::SignatureVerifier(keys.publicKey()), packagesVersion);
    }

    std::shared_ptr<vci::WebServiceClient> client() { return vci::WebServiceClientFactory().createWebServiceClient(); }

    // The message of the refusal, after checking that it is also in the log.
    std::string refusalOf(const std::function<void()>& step) {
        try {
            step();
        } catch (const std::runtime_error& e) {
            // Closing writes the log out; the next step may log again.
            vci::VciLog::closeLog();
            EXPECT_NE(std::string::npos, vci::testsupport::readText(logFile).find(e.what())) << e.what();
            vci::VciLog::openLog();
            return e.what();
        }
        return "accepted";
    }

    TemporaryFolder scratch;
    std::string logFile;
    ScopedEnvironmentVariable log;
    SigningKeys keys;
    std::string release;
};
