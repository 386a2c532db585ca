#include "vci/BackgroundPriority.h"

#include <Poco/UnWindows.h>

#include <stdexcept>

#include "files/WindowsErrorText.h"

#ifndef ERROR_PROCESS_MODE_ALREADY_BACKGROUND
// Not in every SDK's headers.
#define ERROR_PROCESS_MODE_ALREADY_BACKGROUND 402L
#endif

namespace vci {

// Background processing mode lowers the process's CPU, I/O and memory priority
// together, for every thread it has and starts. It is the process's own: a
// program it starts does not inherit it, which is why a handed-over installer of
// a background update asks for it again. Where the system refuses the mode, the
// below-normal class at least keeps the processor for the user's programs.
std::string BackgroundPriority::lowerProcessPriority() {
    const HANDLE self = ::GetCurrentProcess();
    if (::SetPriorityClass(self, PROCESS_MODE_BACKGROUND_BEGIN)) {
        return "background processing mode";
    }
    const DWORD refused = ::GetLastError();
    // Already in the mode: it was asked for before, and holds.
    if (refused == ERROR_PROCESS_MODE_ALREADY_BACKGROUND) return "background processing mode";
    if (!::SetPriorityClass(self, BELOW_NORMAL_PRIORITY_CLASS)) {
        throw std::runtime_error("SetPriorityClass: " + detail::windowsErrorText(::GetLastError()));
    }
    return "below-normal priority class (background processing mode refused: " +
           detail::windowsErrorText(refused) + ")";
}

}  // namespace vci
