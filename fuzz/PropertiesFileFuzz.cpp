// The reader of the build-time properties files, on any file content.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "FuzzSandbox.h"
#include "vci/VciUtils.h"

using vci::fuzz::FuzzSandbox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSandbox::writeFile("props/fuzz.properties", data, size);
    try {
        for (const auto& [key, value] : vci::VciUtils::loadPropertiesFile(FuzzSandbox::root(), "fuzz.properties")) {
            // Pairs come from single lines, each with a key.
            if (key.empty()) vci::fuzz::fail("empty key");
            if (key.find('\n') != std::string::npos || value.find('\n') != std::string::npos) {
                vci::fuzz::fail("a pair spans lines: " + key);
            }
        }
    } catch (const std::exception&) {
        // A refused line is an answer, not a fault.
    }
    return 0;
}
