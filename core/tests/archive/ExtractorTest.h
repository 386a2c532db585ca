#pragma once

#include <gtest/gtest.h>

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
