/*
 * Hands out a response body piece by piece and tells a body that ended from one that was cut off.
 * The constructor picks the framing from status and headers, and read() then goes to the chunk
 * parser or the plain reader, which share the count of bytes received. Zero means the body is
 * complete, while a broken connection surfaces as TransferCutShort, on which the download code
 * keeps what it has.
 */
#include "http/ResponseBody.h"

#include <algorithm>

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/NumberParser.h>
#include <Poco/String.h>

#include "http/TransferCutShort.h"
#include "http/WatchedSession.h"

namespace vci {

namespace {

constexpr std::size_t MAX_CHUNK_LINE = 4096;
constexpr const char* INVALID_CHUNK = "Invalid chunked encoding";

bool hasBody(int status) { return status >= 200 && status != 204 && status != 304; }

// A short read sets only eofbit and failbit, which do not throw here, so the bytes that did arrive
// are still counted.
std::size_t readFrom(std::istream& in, char* buffer, std::size_t size) {
    in.read(buffer, static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(in.gcount());
}

}  // namespace

ResponseBody::ResponseBody(Poco::Net::HTTPClientSession& session, const Poco::Net::HTTPResponse& response,
                           std::istream& decoded, ConnectionReader* connection)
    : decoded(decoded), connection(connection) {
    // A failure of the connection reaches read() as the exception it was, not as
    // an end of the stream.
    decoded.exceptions(std::ios::badbit);
    // These statuses carry no body whatever their headers say. Chunked coding is tested before the
    // length because it overrides Content-Length.
    if (!hasBody(response.getStatus())) {
        finished = true;
    } else if (response.getChunkedTransferEncoding()) {
        raw = std::make_unique<Poco::Net::HTTPInputStream>(session);
        raw->exceptions(std::ios::badbit);
    } else if (response.hasContentLength()) {
        announcedLength = response.getContentLength64();
    }
}

std::size_t ResponseBody::read(char* buffer, std::size_t size) {
    if (finished || size == 0) return 0;
    std::size_t count = 0;
    try {
        count = raw ? readChunked(buffer, size) : readPlain(buffer, size);
    } catch (const TransferCutShort&) {
        throw;
    } catch (const Poco::Net::HTTPException&) {
        // Must precede the Poco::Exception handler, its base: malformed framing stays an error,
        // while timeouts and socket failures become a cut.
        throw;
    } catch (const Poco::Exception& error) {
        throw TransferCutShort(CUT_SHORT + error.displayText());
    } catch (const std::ios_base::failure& error) {
        throw TransferCutShort(CUT_SHORT + std::string(error.what()));
    }
    // The end is remembered, so a further call does not touch a connection that may be kept for
    // the next request.
    if (count == 0) finished = true;
    return count;
}

std::size_t ResponseBody::readPlain(char* buffer, std::size_t size) {
    std::size_t count = 0;
    if (connection == nullptr) {
        count = readFrom(decoded, buffer, size);
    } else {
        // Never past the announced end: the connection may carry the next response.
        std::size_t wanted = size;
        // With 1000 bytes announced and 900 received, an 8192-byte buffer asks for 100; the next
        // call wants 0 and ends the body. Without a length, the connection's end is the body's
        // end.
        if (announcedLength >= 0) {
            wanted = static_cast<std::size_t>(
                std::min<std::uint64_t>(size, static_cast<std::uint64_t>(announcedLength) - received));
        }
        if (wanted > 0) {
            const int got = connection->readFromConnection(buffer, static_cast<std::streamsize>(wanted));
            count = got > 0 ? static_cast<std::size_t>(got) : 0;
        }
    }
    received += count;
    if (count == 0 && announcedLength >= 0 && received < static_cast<std::uint64_t>(announcedLength)) {
        throw TransferCutShort(CUT_SHORT + std::to_string(received) + " of " + std::to_string(announcedLength) +
                               " bytes");
    }
    return count;
}

std::size_t ResponseBody::readChunked(char* buffer, std::size_t size) {
    if (chunkLeft == 0) {
        // The line break that closes the previous chunk's data is still unread; before the first
        // chunk there is none.
        if (received > 0 && !readLine().empty()) throw Poco::Net::HTTPException(INVALID_CHUNK);
        const std::string line = readLine();
        // "1A;x=1" gives "1A", a chunk of 26 bytes; a 10-byte buffer takes it as 10, 10 and 6.
        const std::string digits = Poco::trim(line.substr(0, line.find(';')));
        Poco::UInt64 length = 0;
        if (digits.empty() || !Poco::NumberParser::tryParseHex64(digits, length))
            throw Poco::Net::HTTPException(INVALID_CHUNK);
        if (length == 0) {
            // Trailer lines are consumed up to the empty one, leaving the connection at the start
            // of the next response.
            while (!readLine().empty()) {
            }
            return 0;
        }
        chunkLeft = length;
    }
    const std::size_t count = readFrom(*raw, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(size, chunkLeft)));
    if (count == 0) throw TransferCutShort(std::string(CUT_SHORT) + "the connection ended inside a chunk");
    chunkLeft -= count;
    received += count;
    return count;
}

std::string ResponseBody::readLine() {
    std::string line;
    for (;;) {
        const int c = raw->get();
        if (c == std::char_traits<char>::eof())
            throw TransferCutShort(std::string(CUT_SHORT) + "the connection ended before the last chunk");
        if (c == '\n') break;
        // Bounds the memory a line without an end can take.
        if (line.size() >= MAX_CHUNK_LINE) throw Poco::Net::HTTPException(INVALID_CHUNK);
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace vci
