/*
 * Ties a folder on disk to the life of an object and offers helpers to fill it and to read a file
 * back whole. Relative paths go through join, and missing parent folders are created on the way,
 * so a test can write to a deep path in one call.
 */
#pragma once

#include <fstream>
#include <string>

#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

#include "vci/PlatformProfile.h"

// A fresh folder for one test, removed with everything in it afterwards.
class TestFolder {
public:
    // tempName only yields a name, so the folder has to be created here.
    TestFolder() : root(Poco::TemporaryFile::tempName()) { Poco::File(root).createDirectories(); }
    ~TestFolder() {
        // An exception leaving a destructor would end the program, so a folder that cannot be
        // removed is left behind silently.
        try {
            Poco::File(root).remove(true);
        } catch (...) {
        }
    }
    // Two objects with the same root would each remove it, the first while the other is still in
    // use.
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& path() const { return root; }

    // Joins parts below the folder with the platform's separator.
    std::string join(const std::string& relative) const { return root + vci::platform::PATH_SEPARATOR + relative; }

    std::string makeFolder(const std::string& relative) const {
        const std::string folder = join(relative);
        Poco::File(folder).createDirectories();
        return folder;
    }

    std::string writeFile(const std::string& relative, const std::string& content) const {
        const std::string file = join(relative);
        Poco::File(Poco::Path(file).parent()).createDirectories();
        // The unnamed stream is closed at the end of this statement, so the content has been
        // written out before the path is returned.
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

private:
    std::string root;
};

// A file that cannot be opened reads as empty text, so an empty result does not prove that the
// file exists.
inline std::string readFile(const std::string& path) {
    std::ifstream input(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
}
