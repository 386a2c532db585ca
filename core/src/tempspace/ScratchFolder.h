#pragma once

#include <memory>
#include <string>

namespace vci {

class PrivateFolder;

// A fresh folder of our own in the temporary directory, removed with its content
// when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const;

private:
    std::unique_ptr<PrivateFolder> folder;
};

}  // namespace vci
