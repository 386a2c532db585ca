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
#include "vci/testsupport/TemporaryFolder.h"

// Makes isExtractableFile callable from the tests, which check the name rule directly.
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
                           bool sizesAfterData = false) {
        Poco::File(Poco::Path(at(relative)).parent()).createDirectories();
        zipfixtures::writeWithCompress(at(relative), files, sizesAfterData);
        return at(relative);
    }
    std::string stored(const std::string& relative, const std::vector<zipfixtures::StoredEntry>& entries) {
        return folder.writeFile(sep(relative), zipfixtures::storedArchiveBytes(entries));
    }

    vci::testsupport::TemporaryFolder folder;
    VisibleExtractor extractor;
    // Only a path is formed here, using `folder`, which must therefore be declared first.
    const std::string destination = at("out");
};
