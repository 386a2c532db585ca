#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "hooks/HooksPlatform.h"
#include "vci/VciUtils.h"
#include "vci/base/TextConversion.h"

namespace vci {

namespace {
constexpr char UPDATE_PATH_FAILED[] = "error updating dll path: ";
}

// The hook bundles' libraries are found through the process's library folder.
void VciUtils::updateSharedLibraryPath(const std::string& dir) {
    if (!::SetDllDirectoryW(widen(dir).c_str())) {
        throw std::runtime_error(UPDATE_PATH_FAILED + std::to_string(::GetLastError()));
    }
}

namespace detail {

// The short (8.3) form keeps the bundle path within the limits of the older
// calls; a volume without short names gives the long form back.
std::string hooksLibraryFolderForm(const std::string& folder) {
    const std::wstring wide = widen(folder);
    const DWORD size = ::GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (size == 0) {
        return folder;
    }
    std::vector<wchar_t> shortForm(size);
    const DWORD length = ::GetShortPathNameW(wide.c_str(), shortForm.data(), size);
    if (length == 0 || length >= size) {
        return folder;
    }
    return narrow(std::wstring(shortForm.data(), length));
}

}  // namespace detail
}  // namespace vci
