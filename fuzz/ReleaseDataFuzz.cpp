// The parser of the web service's release-data reply, on any reply body.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "ReleaseDataReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        vci::ReleaseDataReply::parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        // Not XML, or a node missing: the caller reports it as a bad reply.
    }
    return 0;
}
