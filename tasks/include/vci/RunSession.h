#pragma once

#include <memory>

#include "vci/Downloader.h"
#include "vci/TaskExport.h"
#include "vci/WebServiceClient.h"

namespace vci {

// What the steps of one installer run share over the network: the release data,
// asked for once and reused by the update check, the packages and the installer
// archive, and one web service client, whose connections to the service stay open
// between the run's requests. The entry point holds one while the workflow runs;
// without one every step makes its own client and asks for the release data itself.
class VCITASK_EXPORT RunSession {
public:
    RunSession();
    ~RunSession();
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

    // The client of the session in force, made on first use; a new one without a session.
    static std::shared_ptr<WebServiceClient> client();
    // The release-data record of the session in force; null without a session.
    static std::shared_ptr<Downloader::SharedReleaseData> releaseData();

private:
    std::shared_ptr<WebServiceClient> sessionClient;
    std::shared_ptr<Downloader::SharedReleaseData> sessionReleaseData;
};

}  // namespace vci
