/*
 * Loads a bundle's library through the Windows loader and looks up its entry points. Paths and
 * error texts are UTF-8 in the framework and UTF-16 in the system calls, so they are converted on
 * the way in and out. A constructed object always has a valid handle, because a failed load throws
 * from the constructor.
 */
#include "BundleLibrary.h"

#include <windows.h>

#include <string>

#include "servicefw/FrameworkException.h"

namespace servicefw {
namespace detail {

namespace {

std::wstring toUtf16(const std::string& text) {
    // MultiByteToWideChar treats a zero input length as an error, so empty text is answered here.
    if (text.empty()) return std::wstring();
    // The first call only measures; the second fills a buffer of exactly that size. With an
    // explicit input length no terminator is counted.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

std::string systemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and writes its address to buffer, which
    // LocalFree must release.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string message;
    if (length > 0 && buffer != nullptr) {
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        message.resize(static_cast<std::size_t>(size));
        ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), &message[0], size, nullptr, nullptr);
        // System messages usually end in a line break, which would split the exception text.
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
            message.pop_back();
        }
    }
    ::LocalFree(buffer);
    // A code without a system text still gives something to report, such as "error 1234".
    return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace

BundleLibrary::BundleLibrary(const std::string& path) {
    // The bundle's own folder is searched for the libraries it needs, as its
    // run path does elsewhere.
    handle = ::LoadLibraryExW(toUtf16(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (handle == nullptr) {
        throw FrameworkException("Cannot load bundle " + path + ": " + systemMessage(::GetLastError()));
    }
}

BundleLibrary::~BundleLibrary() {
    ::FreeLibrary(static_cast<HMODULE>(handle));
}

void* BundleLibrary::findSymbol(const char* name) const {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle), name));
}

}  // namespace detail
}  // namespace servicefw
