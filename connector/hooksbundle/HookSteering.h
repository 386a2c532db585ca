#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sampleconnector {

// The trace and the steered results of the working provider, both kept beside
// bin/ of the installation the provider was loaded from.
class HookSteering {
public:
    explicit HookSteering(std::string installationRoot);

    // Appends one line: the fields joined by tabs.
    void trace(const std::vector<std::string>& fields) const;
    // The code the results file sets for `operation`, if any.
    std::optional<int> steeredResult(const std::string& operation) const;

private:
    std::string root;
};

}  // namespace sampleconnector
