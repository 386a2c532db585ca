/*
 * Works with full wide-character paths, looking at a path's attributes before making or opening
 * anything there. Reparse points, which include symbolic links and junctions, are refused as
 * illegal entries.
 */
#include "archive/TargetFolder.h"

#include <windows.h>

#include <stdexcept>

#include <Poco/File.h>

#include "archive/ArchivePaths.h"
#include "vci/base/TextConversion.h"
#include "vci/constants/LogTexts.h"

namespace vci {

namespace {

const char* const CANNOT_MAKE_FOLDER = "Couldn't create the folder ";

// INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would count
// as a reparse point.
bool isReparsePoint(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

// Windows opens by full path; the destination is only remembered.
TargetFolder::TargetFolder(const std::string& destination) : destination(destination), handle(0) {}

TargetFolder::~TargetFolder() = default;

void TargetFolder::makeFolder(const std::string& relative, const std::string& entryName) {
    const std::wstring path = widen(pathOf(relative));
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        // Must come before the folder test, since a link to a folder carries the directory
        // attribute as well.
        if (isReparsePoint(attributes)) throw std::runtime_error(ILLEGAL_ENTRY + entryName);
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
            break;
        }
        if (::CreateDirectoryW(path.c_str(), nullptr)) return;
        // Another thread or program may have made it since the look above; the second pass checks
        // what is there now.
        if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    Poco::File(pathOf(relative)).createDirectories();
    throw std::runtime_error(CANNOT_MAKE_FOLDER + pathOf(relative));
}

std::unique_ptr<OutputFile> TargetFolder::createFile(const std::string& relative, const std::string& entryName) {
    if (isReparsePoint(::GetFileAttributesW(widen(pathOf(relative)).c_str()))) {
        throw std::runtime_error(ILLEGAL_ENTRY + entryName);
    }
    return std::make_unique<OutputFile>(pathOf(relative));
}

}  // namespace vci
