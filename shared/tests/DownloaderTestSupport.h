#pragma once

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>
#include <Poco/Zip/Compress.h>

#include "vci/Downloader.h"

// A fresh folder in the temporary directory for one test.
class ScratchFolder {
public:
    ScratchFolder() : root(Poco::TemporaryFile::tempName()) { Poco::File(root).createDirectories(); }
    ~ScratchFolder() {
        try {
            Poco::File(root).remove(true);
        } catch (...) {
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return root; }
    std::string join(const std::string& relative) const { return root + "/" + relative; }

private:
    std::string root;
};

inline void writeFile(const std::string& path, const std::string& content) {
    Poco::File(Poco::Path(path).parent()).createDirectories();
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::string& path) {
    std::ifstream input(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
}

// A zip archive made here, holding the given entries (name -> content).
inline void writeZip(const std::string& path, const std::map<std::string, std::string>& entries) {
    Poco::File(Poco::Path(path).parent()).createDirectories();
    std::ofstream out(path, std::ios::binary);
    Poco::Zip::Compress compress(out, true);
    for (const auto& [name, content] : entries) {
        std::istringstream in(content);
        compress.addFile(in, Poco::DateTime(), Poco::Path(name, Poco::Path::PATH_UNIX));
    }
    compress.close();
}

// Sets an environment variable for the lifetime of the object.
class ScopedVariable {
public:
    ScopedVariable(std::string name, const std::string& value) : name(std::move(name)) {
        const char* old = std::getenv(this->name.c_str());
        hadValue = old != nullptr;
        if (hadValue) {
            oldValue = old;
        }
        ::setenv(this->name.c_str(), value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (hadValue) {
            ::setenv(name.c_str(), oldValue.c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name;
    std::string oldValue;
    bool hadValue = false;
};

// Opens the Downloader's protected parts to the tests.
class InspectableDownloader : public vci::Downloader {
public:
    using vci::Downloader::Downloader;
    using vci::Downloader::parseReleaseDataResponse;
    const ReleaseData& data() const { return releaseData; }
};
