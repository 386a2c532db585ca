#include "HookSteering.h"

#include <cstdlib>
#include <fstream>

#include "SampleConnectorLayout.h"

namespace sampleconnector {

HookSteering::HookSteering(std::string installationRoot) : root(std::move(installationRoot)) {}

void HookSteering::trace(const std::vector<std::string>& fields) const {
    std::string line;
    for (const auto& field : fields) {
        line += (line.empty() ? "" : "\t") + field;
    }
    std::ofstream out(root + "/" + TRACE_FILE, std::ios::app | std::ios::binary);
    out << line << '\n';
}

namespace {

std::optional<int> resultFromFile(const std::string& path, const std::string& operation) {
    std::ifstream in(path);
    std::string line;
    std::optional<int> result;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos || line.compare(0, equals, operation) != 0 ||
            equals != operation.size()) {
            continue;
        }
        try {
            result = std::stoi(line.substr(equals + 1));
        } catch (const std::exception&) {
            // A value that is not a number steers nothing.
        }
    }
    return result;
}

}  // namespace

// The installation's own results file steers a provider that is already
// installed; the file named by the environment reaches one that an installer is
// about to unpack, before any file of its installation exists.
std::optional<int> HookSteering::steeredResult(const std::string& operation) const {
    if (const char* fromEnvironment = std::getenv(RESULTS_FILE_VARIABLE)) {
        if (auto result = resultFromFile(fromEnvironment, operation)) return result;
    }
    return resultFromFile(root + "/" + RESULTS_FILE, operation);
}

}  // namespace sampleconnector
