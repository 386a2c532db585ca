#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPResponse.h>

#include "ReleaseFolder.h"

namespace vci {

class RequestLog;

// Answers one request of the release service and logs it in one line.
class ReleaseRequestHandler : public Poco::Net::HTTPRequestHandler {
public:
    static constexpr std::size_t MAX_REQUEST_BODY = 64 * 1024;
    static constexpr const char* CLIENT_STRING_HEADER = "x-qf-clientstring";
    static constexpr const char* CLIENT_STRING = "VCI";
    static constexpr const char* XML_MEDIA_TYPE = "application/xml";

    // How the reply names the release files: below releasesUrl, or, behind a
    // reverse proxy, below the URL the proxy says the client used.
    struct ReplyUrls {
        std::string releasesUrl;
        bool behindProxy = false;
    };

    ReleaseRequestHandler(const ReleaseFolder& folder, ReplyUrls urls, bool pretty, std::shared_ptr<RequestLog> log);

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;

private:
    // Starts as 200 with no bytes and an empty note, so a step has to set just what differs.
    struct Outcome {
        Poco::Net::HTTPResponse::HTTPStatus status = Poco::Net::HTTPResponse::HTTP_OK;
        std::uint64_t bytes = 0;
        std::string note;
    };

    void dispatch(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response, Outcome& outcome);
    void answerReleaseData(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                           Outcome& outcome);
    void serveFile(const std::string& relativePath, Poco::Net::HTTPServerRequest& request,
                   Poco::Net::HTTPServerResponse& response, Outcome& outcome);
    static void answer(Poco::Net::HTTPServerResponse& response, Poco::Net::HTTPResponse::HTTPStatus status,
                       const std::string& contentType, const std::string& body, Outcome& outcome);
    static void refuse(Poco::Net::HTTPServerResponse& response, Poco::Net::HTTPResponse::HTTPStatus status,
                       const std::string& reason, Outcome& outcome);

    const ReleaseFolder& folder;
    ReplyUrls urls;
    bool pretty;
    std::shared_ptr<RequestLog> log;
};

class ReleaseRequestHandlerFactory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    ReleaseRequestHandlerFactory(std::string root, ReleaseRequestHandler::ReplyUrls urls, bool pretty,
                                 std::shared_ptr<RequestLog> log);
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest& request) override;

private:
    ReleaseFolder folder;
    ReleaseRequestHandler::ReplyUrls urls;
    bool pretty;
    std::shared_ptr<RequestLog> log;
};

}  // namespace vci
