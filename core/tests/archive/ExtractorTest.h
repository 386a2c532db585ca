#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <Poco/File.h>
#include <Poco/Path.h>

#include "ZipFixtures.h"
#include "vci/Extractor.h"
#include "vci/PlatformProfile.h"
#include "vci/testsupport/Archives.h"
#include "vci/testsupport/TemporaryFolder.h"

class VisibleExtractor : public vci::Extractor {
public:
    using vci::Extractor::isExtractableFile;
};

inline std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

// Names Windows takes for something other than a file of that name inside the
// destination: a device, a stream of another file, a name it shortens, a path
// out of the folder. Linux writes each as the file of that name, unless it
// refuses it too.
struct WindowsOnlyName {
    std::string name;
    bool refusedOnLinux;
};

inline std::vector<WindowsOnlyName> windowsOnlyNames() {
    const std::vector<std::string> ordinaryOnLinux = {
        // devices, in any folder, in any case, with any extension
        "aux", "aux.txt", "prn", "Con.log", "nul", "NUL.txt", "nul.tar.gz", "COM1", "COM1.txt", "bin/com2.dat", "lpt9",
        "LPT1.txt", "COM\xC2\xB9", "lpt\xC2\xB3.txt", "com1 .txt", "aux/inside.txt", "CONOUT$",
        // trailing dots and blanks, which Windows drops
        "a/.. /.. /evil.txt", "x.", "x ", "a/.../x",
        // streams of another file, and characters no name may hold
        "a.txt:s", "a.txt::$DATA", "bin/C:x", "q?.txt", "s*.txt", "p|.txt", "l<g>.txt", "c\x01.txt",
        // no text at all, where names are UTF-16
        "bad\xFF.txt"};
    // Separators and roots of Windows paths.
    const std::vector<std::string> refusedEverywhere = {"..\\..\\x", "bin\\..\\..\\x", "C:/x", "C:x", "\\\\?\\C:\\x",
                                                        "\\\\host\\share\\x"};
    std::vector<WindowsOnlyName> names;
    for (const std::string& name : ordinaryOnLinux) names.push_back({name, false});
    for (const std::string& name : refusedEverywhere) names.push_back({name, true});
    return names;
}

// Two names of one archive that Windows takes for one file.
inline std::vector<std::pair<std::string, std::string>> caseTwins() {
    return {{"Readme.txt", "README.txt"},
            {"bin/A.dll", "BIN/a.dll"},
            {"\xC3\x89t\xC3\xA9.txt", "\xC3\xA9t\xC3\xA9.txt"}};
}

// Archives made in a folder of the test's own and unpacked into its "out" folder.
class ExtractorTest : public ::testing::Test {
protected:
    std::string sep(const std::string& relative) const {
        std::string path = relative;
        for (char& c : path) {
            if (c == '/') c = vci::platform::PATH_SEPARATOR[0];
        }
        return path;
    }
    std::string at(const std::string& relative) const { return folder.join(sep(relative)); }

    // Everything in the test's folder, archives included, "/" between names.
    std::vector<std::string> everything() const {
        std::vector<std::string> paths;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.directory())) {
            paths.push_back(std::filesystem::relative(entry.path(), folder.directory()).generic_u8string());
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    std::string compressed(const std::string& relative, const std::vector<std::pair<std::string, std::string>>& files,
                           bool sizesAfterData = false, bool zip64 = false) {
        vci::testsupport::writeZip(at(relative), files, sizesAfterData, zip64);
        return at(relative);
    }
    std::string stored(const std::string& relative, const std::vector<zipfixtures::StoredEntry>& entries) {
        return folder.writeFile(sep(relative), zipfixtures::storedArchiveBytes(entries));
    }

    // Enough entries, in a few folders, of sizes around the copy buffers, for the
    // archive to be unpacked by more than one thread.
    static std::vector<zipfixtures::StoredEntry> manyEntries(std::size_t count) {
        std::vector<zipfixtures::StoredEntry> entries;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t size = i % 17 == 0 ? (256u << 10) + i : (i * 37) % 5000;
            std::string data(size, '\0');
            for (std::size_t j = 0; j < size; ++j) data[j] = static_cast<char>('a' + (i + j) % 26);
            const std::uint32_t mode = i % 3 == 0 ? 0100755 : (i % 3 == 1 ? 0100640 : 0);
            entries.push_back({"d" + std::to_string(i % 7) + "/s" + std::to_string(i % 3) + "/f" + std::to_string(i),
                               data, mode});
        }
        return entries;
    }

    vci::testsupport::TemporaryFolder folder;
    VisibleExtractor extractor;
    const std::string destination = at("out");
};
