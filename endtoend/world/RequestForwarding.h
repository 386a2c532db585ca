#pragma once

#include <istream>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPServerRequest.h>

// Sends a request a test's own front received on to the server behind it through
// `session`, as it came but for its Host and Connection headers, and returns the
// body of the answer, whose head lands in `answer`.
std::istream& forwardRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPClientSession& session,
                             Poco::Net::HTTPResponse& answer);
