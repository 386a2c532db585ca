#pragma once

#include <string>

namespace vci {

// A fresh folder of our own in the temporary directory, removed with its content
// when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return folder; }

private:
    static std::string create();
    std::string folder;
};

}  // namespace vci
