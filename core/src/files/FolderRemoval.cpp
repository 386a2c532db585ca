#include "vci/FolderRemoval.h"

#include <Poco/Exception.h>
#include <Poco/File.h>

#include "files/TreeRemover.h"

namespace vci {

void FolderRemoval::removeIfPresent(const std::string& path) {
    Poco::File folder(path);
    bool present = folder.exists();
    if (!present) {
        try {
            present = folder.isLink();  // a link to nothing
        } catch (const Poco::FileNotFoundException&) {
        } catch (const Poco::PathNotFoundException&) {
            // Windows' answer when the parent folder is missing too.
        }
    }
    if (present) TreeRemover::removeTree(path);
}

}  // namespace vci
