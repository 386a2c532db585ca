#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vci/testsupport/ScopedEnvironmentVariable.h"

namespace vci::testsupport {

// Points the environment variables through which the programs find the user's
// data folder and temporary folder below a test's own folder, for the object's
// lifetime. Each system names them differently and builds different paths from
// them; the object says where the folders are.
class ScopedUserFolders {
public:
    explicit ScopedUserFolders(const std::string& base);

    // The folder the default installation root is made in.
    const std::string& dataHome() const { return dataFolder; }
    // The user's temporary folder; it exists.
    const std::string& temporary() const { return temporaryFolder; }

private:
    std::string dataFolder;
    std::string temporaryFolder;
    std::vector<std::unique_ptr<ScopedEnvironmentVariable>> variables;
};

}  // namespace vci::testsupport
