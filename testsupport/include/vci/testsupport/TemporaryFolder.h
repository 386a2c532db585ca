#pragma once

#include <filesystem>
#include <string>

namespace vci::testsupport {

// Makes a folder under the temporary directory that did not exist before (a
// name left by an earlier run is never reused) and returns its path; the caller
// removes it.
std::string makeFreshTemporaryFolder();

// A fresh folder of its own under the temporary directory, removed with its
// contents when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return root; }
    std::filesystem::path directory() const { return root; }

    // A path below the folder, every separator the platform's own.
    std::string join(const std::string& relative) const;
    // Creates the folder below this one, with its parents; returns its path.
    std::string makeFolder(const std::string& relative) const;
    // Writes a file below this folder, making its parents; returns its path.
    std::string writeFile(const std::string& relative, const std::string& content) const;

private:
    std::string root;
};

}  // namespace vci::testsupport
