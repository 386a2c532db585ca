#include "vci/DiskSync.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include "files/OutputFile.h"
#include "vci/VciConstants.h"

namespace vci {

void DiskSync::syncEachInTree(const std::string& folder) {
    for (Poco::DirectoryIterator it(folder), end; it != end; ++it) {
        // A link is asked about first: isDirectory() answers for its target.
        if (it->isLink()) continue;
        if (it->isDirectory()) {
            syncEachInTree(it->path());
        } else if (it->isFile()) {
            syncFile(it->path());
        }
    }
    syncFolder(folder);
}

void DiskSync::replaceFile(const std::string& path, const std::string& content) {
    const std::string partial = path + PARTIAL_FILE_SUFFIX;
    try {
        OutputFile out(partial);
        out.write(content.data(), content.size());
        out.close();
        syncFile(partial);
        moveOver(partial, path);
    } catch (...) {
        try {
            Poco::File(partial).remove();
        } catch (...) {
        }
        throw;
    }
    syncFolder(parentOf(path));
}

void DiskSync::rename(const std::string& from, const std::string& to) {
    moveOver(from, to);
    syncFolder(parentOf(to));
}

std::string DiskSync::parentOf(const std::string& path) {
    Poco::Path parent(Poco::Path(path).parent());
    const std::string text = parent.toString();
    return text.empty() ? std::string(".") : text;
}

}  // namespace vci
