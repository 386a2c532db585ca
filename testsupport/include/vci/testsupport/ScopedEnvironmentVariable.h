#pragma once

#include <optional>
#include <string>

namespace vci::testsupport {

// Sets or unsets an environment variable for the lifetime of the object, then
// puts back the value it had, or its absence, however the test ends.
class ScopedEnvironmentVariable {
public:
    // Unsets the variable.
    explicit ScopedEnvironmentVariable(std::string name);
    ScopedEnvironmentVariable(std::string name, const std::string& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

    // Changes the variable again; the value restored stays the one from before
    // the object was made.
    void set(const std::string& value) const;
    void unset() const;

private:
    std::string name;
    std::optional<std::string> previous;
};

}  // namespace vci::testsupport
