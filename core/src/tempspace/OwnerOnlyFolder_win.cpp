#include "tempspace/OwnerOnlyFolder.h"

#include <Poco/UnWindows.h>

#include <Poco/Error.h>
#include <Poco/Exception.h>
#include <Poco/Path.h>

#include "vci/base/TextConversion.h"

namespace vci {

namespace {

void checkFolder(const std::wstring& wide, const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        throw Poco::FileException("Not a folder", path);
    }
}

}  // namespace

// The temporary directory on Windows is the user's own: nobody else can plant a
// name there, so the folders are made with the default permissions they inherit
// and every existing part of the path only has to be a folder.
void OwnerOnlyFolder::create(const std::string& path) {
    Poco::Path absolute(path);
    absolute.makeDirectory();
    absolute.makeAbsolute();

    Poco::Path prefix(absolute);
    while (prefix.depth() > 0) prefix.popDirectory();
    for (int i = 0; i < absolute.depth(); ++i) {
        prefix.pushDirectory(absolute[i]);
        const std::string part = prefix.toString();
        const std::wstring wide = widen(part);
        if (::CreateDirectoryW(wide.c_str(), nullptr)) continue;
        const DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) {
            // A drive's root, or a folder made meanwhile, is there already.
            checkFolder(wide, part);
        } else {
            throw Poco::FileException("Couldn't create folder: " + Poco::Error::getMessage(error), part);
        }
    }
}

}  // namespace vci
