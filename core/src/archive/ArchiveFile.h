#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vci {

// An archive opened once for reading at any offset, from any number of threads
// at once, without denying other processes access to it.
class ArchiveFile {
public:
    static constexpr const char* CANNOT_OPEN = "Couldn't open a stream to: ";

    // Throws std::runtime_error (CANNOT_OPEN and the path) when it cannot be opened.
    explicit ArchiveFile(const std::string& path);
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    std::uint64_t size() const { return length; }
    const std::string& path() const { return filePath; }

    // Reads up to `count` bytes at `offset`; fewer only at the end of the file.
    // Throws std::runtime_error when the system reports a failure.
    std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t count) const;

private:
    std::string filePath;
    std::intptr_t handle;
    std::uint64_t length = 0;
};

}  // namespace vci
