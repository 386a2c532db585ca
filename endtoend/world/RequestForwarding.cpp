/*
 * Relays one request over a client session, reading its whole body into memory first so that the
 * length is known before the head is sent.
 */
#include "RequestForwarding.h"

#include <string>

#include <Poco/Net/HTTPRequest.h>
#include <Poco/StreamCopier.h>

std::istream& forwardRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPClientSession& session,
                             Poco::Net::HTTPResponse& answer) {
    Poco::Net::HTTPRequest forwarded(request.getMethod(), request.getURI(), Poco::Net::HTTPMessage::HTTP_1_1);
    for (const auto& [name, value] : request) {
        if (name != "Host" && name != "Connection") forwarded.set(name, value);
    }
    std::string body;
    Poco::StreamCopier::copyToString(request.stream(), body);
    if (request.hasContentLength() || !body.empty() || request.getMethod() == Poco::Net::HTTPRequest::HTTP_POST) {
        forwarded.setContentLength(static_cast<std::streamsize>(body.size()));
    }
    session.sendRequest(forwarded) << body;
    // The returned stream belongs to `session`, which must outlive the reading of it.
    return session.receiveResponse(answer);
}
