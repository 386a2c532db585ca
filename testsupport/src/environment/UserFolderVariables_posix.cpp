#include "UserFolderVariables.h"

#include "vci/constants/EnvironmentVariables.h"

namespace vci::testsupport::userfolders {

Layout below(const std::string& base) {
    Layout layout;
    layout.dataHome = base + "/data";
    layout.temporary = base + "/tmp";
    layout.variables = {{ENV_XDG_DATA_HOME, layout.dataHome}, {"TMPDIR", layout.temporary}};
    return layout;
}

}  // namespace vci::testsupport::userfolders
