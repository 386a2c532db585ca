// The command-line overlay of the configuration store, on any argument list.
//
// The input is split at NUL bytes into at most MAX_ARGUMENTS arguments. An
// argument that is valid UTF-8 is widened as the program's own entry point would;
// any other is taken four bytes to a wide character as they are, so that text
// which is no Unicode at all reaches the overlay too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "vci/Properties.h"
#include "vci/base/TextConversion.h"

namespace {

constexpr std::size_t MAX_ARGUMENTS = 32;

std::wstring toWide(const std::string& bytes) {
    try {
        return vci::widen(bytes);
    } catch (const std::exception&) {
        std::wstring raw;
        for (std::size_t at = 0; at < bytes.size(); at += sizeof(wchar_t)) {
            wchar_t unit = 0;
            std::memcpy(&unit, bytes.data() + at, std::min(sizeof(wchar_t), bytes.size() - at));
            raw += unit == 0 ? L'?' : unit;
        }
        return raw;
    }
}

// The store as built from the build-time properties, read once.
const vci::Properties& baseProperties() {
    static const vci::Properties properties;
    return properties;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::wstring> arguments;
    const char* text = reinterpret_cast<const char*>(data);
    for (std::size_t start = 0; start <= size && arguments.size() < MAX_ARGUMENTS;) {
        const void* nul = std::memchr(text + start, '\0', size - start);
        const std::size_t end = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : size;
        arguments.push_back(toWide(std::string(text + start, end - start)));
        start = end + 1;
    }
    std::vector<const wchar_t*> argv;
    for (const std::wstring& argument : arguments) argv.push_back(argument.c_str());

    vci::Properties properties(baseProperties());
    try {
        properties.overlayArgv(static_cast<int>(argv.size()), argv.data());
        // What the workflow reads back from the command line.
        properties.isModeSilent();
        properties.isModePreWarm();
        properties.isDownloadOnlyWorkflow();
        properties.shouldUpdateInBackground();
        properties.getRestartArgs();
        properties.getInstallLocation();
        properties.getOldInstallLocation();
        properties.getDownloadLocation();
        properties.getArchivesRoot();
        properties.getInstallMetadataLocation();
    } catch (const std::exception&) {
        // A refused argument ends the run with a usage failure, not a crash.
    }
    return 0;
}
