#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "vci/testsupport/Files.h"

using vci::testsupport::sha256Of;

// A file of a new connector version as its delta manifest lists it.
struct DeltaEntry {
    std::string path;
    std::string content;
    unsigned mode;
    bool fromEarlier;
};

// The manifest text the release packaging writes for these files.
inline std::string manifestText(const std::string& version, const std::string& from, const std::string& platform,
                                const std::vector<DeltaEntry>& files) {
    std::ostringstream text;
    text << "{\"version\": \"" << version << "\", \"from\": \"" << from << "\", \"platform\": \"" << platform
         << "\", \"files\": [";
    for (std::size_t i = 0; i < files.size(); ++i) {
        const DeltaEntry& file = files[i];
        text << (i == 0 ? "" : ",") << "\n {\"path\": \"" << file.path << "\", \"size\": " << file.content.size()
             << ", \"sha256\": \"" << sha256Of(file.content) << "\", \"mode\": " << file.mode
             << ", \"fromEarlier\": " << (file.fromEarlier ? "true" : "false") << "}";
    }
    text << "]}\n";
    return text.str();
}

// Writes the file below the folder with its mode, as unpacking keeps it.
inline void placeFile(const std::string& folder, const std::string& relative, const std::string& content,
                      unsigned mode) {
    const std::filesystem::path path = std::filesystem::path(folder) / relative;
    vci::testsupport::writeFile(path, content);
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
}
