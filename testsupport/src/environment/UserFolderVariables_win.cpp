#include "UserFolderVariables.h"

#include "vci/constants/EnvironmentVariables.h"

namespace vci::testsupport::userfolders {

// The local application data folder lies below the profile; the temporary folder
// comes from TMP, then TEMP.
Layout below(const std::string& base) {
    Layout layout;
    layout.dataHome = base + "\\AppData\\Local";
    layout.temporary = base + "\\tmp";
    layout.variables = {{ENV_USERPROFILE, base}, {"TMP", layout.temporary}, {"TEMP", layout.temporary}};
    return layout;
}

}  // namespace vci::testsupport::userfolders
