#include "vci/testsupport/UserFolders.h"

#include <Poco/File.h>

#include "UserFolderVariables.h"

namespace vci::testsupport {

ScopedUserFolders::ScopedUserFolders(const std::string& base) {
    const userfolders::Layout layout = userfolders::below(base);
    dataFolder = layout.dataHome;
    temporaryFolder = layout.temporary;
    Poco::File(temporaryFolder).createDirectories();
    for (const auto& [name, value] : layout.variables) {
        variables.push_back(std::make_unique<ScopedEnvironmentVariable>(name, value));
    }
}

}  // namespace vci::testsupport
