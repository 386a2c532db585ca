#include "vci/Cleaner.h"

#include <stdexcept>
#include <vector>

#include <Poco/File.h>
#include <Poco/Path.h>

#include "files/TreeRemover.h"
#include "vci/PlatformProfile.h"
#include "vci/Properties.h"

namespace vci {

namespace {

const char* const NOT_AN_INSTALL_LOCATION = " is not a Connector install location";

// Path normalises ".", ".." and empty components away, so they are looked for
// in the text itself: "<subroot>/.." names the folder above the subroot, and
// "<subroot>//" the subroot itself, never a version folder. The first component
// is empty in an absolute path, the last one after a single trailing separator.
bool hasRelativeStep(const std::string& path) {
    const std::string separators = std::string("/") + platform::PATH_SEPARATOR;
    std::string::size_type start = 0;
    while (start <= path.size()) {
        std::string::size_type end = path.find_first_of(separators, start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string component = path.substr(start, end - start);
        const bool inside = start != 0 && end != path.size();
        if (component == "." || component == ".." || (component.empty() && inside)) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

Cleaner::Cleaner(const std::string& installLocation, Properties& properties)
    : installLocation(checkPath(installLocation, properties)) {}

Cleaner::~Cleaner() = default;

void Cleaner::clean() {
    TreeRemover::removeTree(installLocation);
}

void Cleaner::removeRootIfEmpty() {
    Poco::Path folder(installLocation);
    folder.makeDirectory();
    Poco::File subroot(folder.parent());
    std::vector<std::string> entries;
    subroot.list(entries);
    if (entries.empty()) {
        subroot.remove(false);
    }
}

const std::string& Cleaner::checkPath(const std::string& path, Properties& properties) {
    const Poco::Path parsed(path);
    if (parsed.depth() > 0 && !hasRelativeStep(path)) {
        const std::string& holder = parsed[parsed.depth() - 1];
        const std::string defunctSubroot = properties.getDefunctInstallationSubroot();
        if (holder == properties.getInstallationSubroot() || (!defunctSubroot.empty() && holder == defunctSubroot)) {
            return path;
        }
    }
    throw std::invalid_argument(path + NOT_AN_INSTALL_LOCATION);
}

}  // namespace vci

