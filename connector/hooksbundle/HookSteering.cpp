#include "HookSteering.h"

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

std::optional<int> HookSteering::steeredResult(const std::string& operation) const {
    std::ifstream in(root + "/" + RESULTS_FILE);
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

}  // namespace sampleconnector
