#pragma once

#include <stdexcept>
#include <string>

#include "ReleaseFolder.h"

namespace vci {

// The release-data exchange as the service sees it: the installer's request in,
// the reply naming the newest release out.
class ReleaseDataExchange {
public:
    // The namespace the service defines for the request.
    static constexpr const char* REQUEST_NAMESPACE = "com.quillfern.vci.releasedata";
    static constexpr const char* REPLY_NAMESPACE = "com.quillfern.vci.releasedata.reply";
    static constexpr const char* ARTIFACT_NAME = "vespraconnector";

    // A request body that is not the expected XML document.
    class BadRequest : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    struct Request {
        std::string artifactName;
        std::string os;
        std::string installerName;
        std::string installerExtension;
    };

    static Request parseRequest(const std::string& body);

    // The reply for a release whose files are served below releasesUrl
    // ("<releasesUrl><version>/<file>"), listing its deltas in a "deltas" element
    // of our own when it has any; pretty adds line breaks and indentation between
    // the elements, as some services write it.
    static std::string buildReply(const ReleaseFolder::Release& release, const std::string& releasesUrl, bool pretty);
};

}  // namespace vci
