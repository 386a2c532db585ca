#include "archive/ArchivePaths.h"

#include <cctype>
#include <stdexcept>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/File.h>

#include "vci/PlatformProfile.h"
#include "vci/constants/LogTexts.h"

namespace vci {

namespace {

std::vector<std::string> splitComponents(const std::string& name, const std::string& separators) {
    std::vector<std::string> components;
    std::string current;
    for (char c : name) {
        if (separators.find(c) != std::string::npos) {
            components.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    components.push_back(current);
    return components;
}

bool isAbsolute(const std::string& name) {
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) {
        return true;
    }
    return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

// Missing components end the walk: nothing below them can be a link yet.
bool isExistingLink(const std::string& path) {
    try {
        return Poco::File(path).isLink();
    } catch (const Poco::FileException&) {
        return false;
    }
}

}  // namespace

std::string ArchivePaths::relativeTarget(const std::string& entryName) {
    // A nameless entry would be the destination itself, and the zip library
    // cannot even ask it whether it is a folder.
    if (entryName.empty() || isAbsolute(entryName)) {
        throw std::runtime_error(ILLEGAL_ENTRY + entryName);
    }
    // Archives are made on either operating system, so a ".." between backslashes
    // is refused even where a backslash is an ordinary character.
    for (const std::string& component : splitComponents(entryName, "/\\")) {
        if (component == "..") {
            throw std::runtime_error(ILLEGAL_ENTRY + entryName);
        }
    }
    std::string relative;
    for (const std::string& component : splitComponents(entryName, std::string("/") + platform::PATH_SEPARATOR)) {
        if (component.empty() || component == ".") {
            continue;
        }
        if (isUnstorableName(component)) {
            throw std::runtime_error(UNSTORABLE_ENTRY + entryName);
        }
        if (!relative.empty()) relative += platform::PATH_SEPARATOR;
        relative += component;
    }
    return relative;
}

std::string ArchivePaths::checkedTarget(const std::string& destination, const std::string& entryName) {
    const std::string relative = relativeTarget(entryName);
    std::string target = destination;
    for (const std::string& component : splitComponents(relative, platform::PATH_SEPARATOR)) {
        if (component.empty()) {
            continue;
        }
        target += platform::PATH_SEPARATOR;
        target += component;
        if (isExistingLink(target)) {
            throw std::runtime_error(ILLEGAL_ENTRY + entryName);
        }
    }
    return target;
}

}  // namespace vci
