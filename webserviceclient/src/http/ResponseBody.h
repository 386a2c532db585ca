#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPStream.h>

namespace vci {

class ConnectionReader;

// Reads the body of a received response and tells a complete body from one that
// ended early: fewer bytes than the announced length, a chunked body without its
// last chunk, or a connection that failed while the body came. The HTTP library
// takes each of these for a complete body.
class ResponseBody {
public:
    static constexpr const char* CUT_SHORT = "Response body cut short: ";

    // A body of known length, or one that runs until the connection ends, is read
    // through `connection` when there is one, in reads as large as asked for.
    ResponseBody(Poco::Net::HTTPClientSession& session, const Poco::Net::HTTPResponse& response,
                 std::istream& decoded, ConnectionReader* connection = nullptr);
    ResponseBody(const ResponseBody&) = delete;
    ResponseBody& operator=(const ResponseBody&) = delete;

    // Up to `size` bytes; 0 once the whole body is read. Throws TransferCutShort.
    std::size_t read(char* buffer, std::size_t size);

private:
    std::size_t readPlain(char* buffer, std::size_t size);
    std::size_t readChunked(char* buffer, std::size_t size);
    std::size_t readRaw(char* buffer, std::size_t size);
    std::string readLine();

    std::istream& decoded;
    ConnectionReader* connection;
    // Chunked bodies are decoded here from the connection's bytes, since the
    // library's decoder ends quietly where the connection ends.
    std::unique_ptr<Poco::Net::HTTPInputStream> raw;
    std::int64_t announcedLength = -1;
    std::uint64_t received = 0;
    std::uint64_t chunkLeft = 0;
    bool finished = false;
};

}  // namespace vci
