/*
 * Answers the service's HTTP requests: a POST to the release-data path gets the XML reply naming
 * the newest release, a GET below the releases path gets a file. handleRequest() wraps dispatch(),
 * which picks answerReleaseData(), serveFile() or a refusal by path and method. An Outcome travels
 * through these calls and collects status, body bytes and a note, from which handleRequest()
 * writes one log line at the end. The factory holds the ReleaseFolder that the handlers share, so
 * its kept answers outlast a single request.
 */
#include "ReleaseRequestHandler.h"

#include <fstream>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/URI.h>

#include "ForwardedBaseUrl.h"
#include "ReleaseDataExchange.h"
#include "ReleaseService.h"
#include "RequestLog.h"

namespace vci {

using Poco::Net::HTTPResponse;

namespace {

// Large blocks keep the number of sends (and, over TLS, of records) low.
constexpr std::size_t COPY_BLOCK = 256 * 1024;

bool endsWith(const std::string& text, const std::string& suffix) {
    // The size test comes first, as the subtraction would wrap around for a text shorter than the
    // suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string mediaTypeOf(const std::string& fileName) {
    if (endsWith(fileName, ReleaseFolder::ARCHIVE_SUFFIX)) {
        return "application/zip";
    }
    // Matches delta manifests only; other JSON files, the release statement among them, go out as
    // application/octet-stream.
    if (endsWith(fileName, ReleaseFolder::DELTA_MANIFEST_SUFFIX)) {
        return "application/json";
    }
    return "application/octet-stream";
}

// Header values go into the log: keep them on one line and short.
std::string printable(const std::string& text) {
    std::string result;
    for (char c : text.substr(0, 200)) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and be
        // replaced as control characters.
        result += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    }
    return result;
}

// Whether all of it was sent; a blocking socket may take part of a block at a
// time, and one the client closed fails.
bool sendAll(Poco::Net::StreamSocket& socket, const char* data, std::size_t length) {
    try {
        while (length > 0) {
            // The cast to int holds because the caller passes at most COPY_BLOCK bytes. Exceptions
            // other than IOException pass through to handleRequest(), which logs their text.
            const int sent = socket.sendBytes(data, static_cast<int>(length));
            if (sent <= 0) {
                return false;
            }
            data += sent;
            length -= static_cast<std::size_t>(sent);
        }
        return true;
    } catch (const Poco::IOException&) {
        return false;
    }
}

}  // namespace

// A ReleaseFolder contains a mutex and cannot be copied, so the handler refers to the caller's
// object, which has to outlive it.
ReleaseRequestHandler::ReleaseRequestHandler(const ReleaseFolder& folder, ReplyUrls urls, bool pretty,
                                             std::shared_ptr<RequestLog> log)
    : folder(folder), urls(std::move(urls)), pretty(pretty), log(std::move(log)) {}

void ReleaseRequestHandler::handleRequest(Poco::Net::HTTPServerRequest& request,
                                          Poco::Net::HTTPServerResponse& response) {
    Outcome outcome;
    try {
        dispatch(request, response, outcome);
    } catch (const std::exception& e) {
        // Set before refuse(), which leaves an existing note alone: the log gets the exception's
        // text, the client only "Internal error".
        outcome.note = e.what();
        // Once the head is out, no second response can follow on it, so a failure in the middle of
        // a file is only logged.
        if (!response.sent()) {
            refuse(response, HTTPResponse::HTTP_INTERNAL_SERVER_ERROR, "Internal error", outcome);
        }
    }
    std::string line = request.clientAddress().toString() + " " + printable(request.getMethod()) + " " +
                       printable(request.getURI()) + " " + std::to_string(outcome.status) + " " +
                       std::to_string(outcome.bytes) + " client=" +
                       printable(request.get(CLIENT_STRING_HEADER, "-")) +
                       " lang=" + printable(request.get("Accept-Language", "-"));
    if (!outcome.note.empty()) {
        line += " (" + printable(outcome.note) + ")";
    }
    log->write(line);
}

void ReleaseRequestHandler::dispatch(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                                     Outcome& outcome) {
    std::string path;
    try {
        // getPath() drops the query and decodes percent escapes, so the name checks in
        // resolveFile() see "%2e%2e" as "..".
        path = Poco::URI(request.getURI()).getPath();
    } catch (const Poco::SyntaxException&) {
        refuse(response, HTTPResponse::HTTP_BAD_REQUEST, "Malformed request URI", outcome);
        return;
    }
    const std::string releasesPath = ReleaseService::RELEASES_PATH;
    if (path == ReleaseService::RELEASE_DATA_PATH) {
        if (request.getMethod() != Poco::Net::HTTPRequest::HTTP_POST) {
            response.set("Allow", Poco::Net::HTTPRequest::HTTP_POST);
            refuse(response, HTTPResponse::HTTP_METHOD_NOT_ALLOWED, "Method not allowed", outcome);
            return;
        }
        answerReleaseData(request, response, outcome);
    } else if (path.compare(0, releasesPath.size(), releasesPath) == 0) {
        if (request.getMethod() != Poco::Net::HTTPRequest::HTTP_GET) {
            response.set("Allow", Poco::Net::HTTPRequest::HTTP_GET);
            refuse(response, HTTPResponse::HTTP_METHOD_NOT_ALLOWED, "Method not allowed", outcome);
            return;
        }
        serveFile(path.substr(releasesPath.size()), request, response, outcome);
    } else {
        refuse(response, HTTPResponse::HTTP_NOT_FOUND, "Not found", outcome);
    }
}

void ReleaseRequestHandler::answerReleaseData(Poco::Net::HTTPServerRequest& request,
                                              Poco::Net::HTTPServerResponse& response, Outcome& outcome) {
    // Compares only the beginning, so a media type followed by parameters such as a charset is
    // accepted.
    if (request.getContentType().compare(0, std::string(XML_MEDIA_TYPE).size(), XML_MEDIA_TYPE) != 0) {
        refuse(response, HTTPResponse::HTTP_UNSUPPORTEDMEDIATYPE, "Expected " + std::string(XML_MEDIA_TYPE), outcome);
        return;
    }
    if (request.get(CLIENT_STRING_HEADER, "") != CLIENT_STRING) {
        refuse(response, HTTPResponse::HTTP_BAD_REQUEST, "Unknown client", outcome);
        return;
    }
    // Refuses by the declared length before reading anything. A body sent without one is caught by
    // the count after the read.
    if (request.hasContentLength() && request.getContentLength64() > static_cast<std::int64_t>(MAX_REQUEST_BODY)) {
        // The body stays unread, so the connection cannot carry another request.
        response.setKeepAlive(false);
        refuse(response, HTTPResponse::HTTP_REQUEST_ENTITY_TOO_LARGE, "Request body too large", outcome);
        return;
    }
    // One byte more than allowed, to tell a full body from one that is too long: exactly
    // MAX_REQUEST_BODY bytes pass, one more fills the buffer and is refused.
    std::vector<char> buffer(MAX_REQUEST_BODY + 1);
    request.stream().read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto length = static_cast<std::size_t>(request.stream().gcount());
    if (length > MAX_REQUEST_BODY) {
        response.setKeepAlive(false);
        refuse(response, HTTPResponse::HTTP_REQUEST_ENTITY_TOO_LARGE, "Request body too large", outcome);
        return;
    }
    ReleaseDataExchange::Request parsed;
    try {
        parsed = ReleaseDataExchange::parseRequest(std::string(buffer.data(), length));
    } catch (const ReleaseDataExchange::BadRequest& e) {
        refuse(response, HTTPResponse::HTTP_BAD_REQUEST, std::string("Malformed request: ") + e.what(), outcome);
        return;
    }
    if (parsed.artifactName != ReleaseDataExchange::ARTIFACT_NAME) {
        refuse(response, HTTPResponse::HTTP_NOT_FOUND, "Unknown artifact", outcome);
        return;
    }
    // The os text from the request serves as the platform name. One that is not a plain file name
    // finds nothing and ends in the same 404 as an unknown platform.
    const auto release = folder.findNewest(parsed.os);
    if (!release) {
        refuse(response, HTTPResponse::HTTP_NOT_FOUND, "No release for " + parsed.os, outcome);
        return;
    }
    std::string releasesUrl = urls.releasesUrl;
    if (urls.behindProxy) {
        // The part of the configured URL before its first colon, used when the proxy names no
        // scheme.
        const std::string ownScheme = releasesUrl.substr(0, releasesUrl.find(':'));
        const ForwardedBaseUrl::Result forwarded = ForwardedBaseUrl::of(request, ownScheme);
        if (forwarded.malformed) {
            refuse(response, HTTPResponse::HTTP_BAD_REQUEST, "Malformed forwarded host or scheme", outcome);
            return;
        }
        // The forwarded URL ends in a slash and the path begins with one, so the path's first
        // character is dropped to avoid a double slash. Without a forwarded host the configured
        // URL stays.
        if (forwarded.url) releasesUrl = *forwarded.url + std::string(ReleaseService::RELEASES_PATH).substr(1);
    }
    outcome.note = "latest " + release->version;
    answer(response, HTTPResponse::HTTP_OK, XML_MEDIA_TYPE,
           ReleaseDataExchange::buildReply(*release, releasesUrl, pretty), outcome);
}

void ReleaseRequestHandler::serveFile(const std::string& relativePath, Poco::Net::HTTPServerRequest& request,
                                      Poco::Net::HTTPServerResponse& response, Outcome& outcome) {
    const std::size_t slash = relativePath.find('/');
    const auto file = slash == std::string::npos
                          ? std::nullopt
                          : folder.resolveFile(relativePath.substr(0, slash), relativePath.substr(slash + 1));
    std::ifstream input;
    if (file) {
        // Opened before any header is set, so that a file that cannot be opened still gets a
        // proper 404.
        input.open(*file, std::ios::binary);
    }
    if (!file || !input.is_open()) {
        refuse(response, HTTPResponse::HTTP_NOT_FOUND, "Not found", outcome);
        return;
    }
    response.setStatusAndReason(HTTPResponse::HTTP_OK);
    response.setContentType(mediaTypeOf(*file));
    response.setContentLength64(static_cast<Poco::Int64>(Poco::File(*file).getSize()));
    // Recorded before sending, so that a transfer that breaks off is logged with status 200 and
    // the bytes counted so far.
    outcome.status = HTTPResponse::HTTP_OK;
    std::ostream& out = response.send();
    // The response stream passes everything on in 4 KiB sends. The body goes
    // straight to the connection's socket instead, once the stream has sent
    // the head; the stream is used only where there is no such socket.
    auto* server = dynamic_cast<Poco::Net::HTTPServerRequestImpl*>(&request);
    // Head and body take different routes to the same connection; an unflushed head could end up
    // behind the first block.
    out.flush();
    std::vector<char> block(COPY_BLOCK);
    // A file of 600 KiB goes out as blocks of 256, 256 and 88 KiB. The short read sets the
    // end-of-file state, yet its bytes are still sent before the loop condition ends the loop.
    while (out && input) {
        input.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto count = input.gcount();
        if (count <= 0) {
            break;
        }
        const bool sent = server ? sendAll(server->socket(), block.data(), static_cast<std::size_t>(count))
                                 : static_cast<bool>(out.write(block.data(), count));
        if (!sent) {
            outcome.note = "client went away";
            return;
        }
        // Counts a block only after all of it was handed over, so a block that failed halfway is
        // missing from the logged number.
        outcome.bytes += static_cast<std::uint64_t>(count);
    }
    out.flush();
    if (!out) {
        outcome.note = "client went away";
    }
}

void ReleaseRequestHandler::answer(Poco::Net::HTTPServerResponse& response, HTTPResponse::HTTPStatus status,
                                   const std::string& contentType, const std::string& body, Outcome& outcome) {
    // Status and headers have to be complete before send(), which writes the head. The outcome is
    // filled in afterwards, so it does not report this answer if sending throws.
    response.setStatusAndReason(status);
    response.setContentType(contentType);
    response.setContentLength64(static_cast<Poco::Int64>(body.size()));
    response.send() << body;
    outcome.status = status;
    outcome.bytes = body.size();
}

void ReleaseRequestHandler::refuse(Poco::Net::HTTPServerResponse& response, HTTPResponse::HTTPStatus status,
                                   const std::string& reason, Outcome& outcome) {
    answer(response, status, "text/plain", reason + "\n", outcome);
    // A note that is already there says more than the reason given to the client, so it is kept.
    if (outcome.note.empty()) {
        outcome.note = reason;
    }
}

ReleaseRequestHandlerFactory::ReleaseRequestHandlerFactory(std::string root, ReleaseRequestHandler::ReplyUrls urls,
                                                           bool pretty, std::shared_ptr<RequestLog> log)
    : folder(std::move(root)), urls(std::move(urls)), pretty(pretty), log(std::move(log)) {}

Poco::Net::HTTPRequestHandler* ReleaseRequestHandlerFactory::createRequestHandler(
    const Poco::Net::HTTPServerRequest&) {
    // A new handler for each request, which the HTTP server deletes after use. It refers to the
    // factory's folder, so the factory must live as long as its handlers do.
    return new ReleaseRequestHandler(folder, urls, pretty, log);
}

}  // namespace vci
