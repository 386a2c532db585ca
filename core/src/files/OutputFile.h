#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace vci {

// A file written from its start whose failures name their cause: a full disk is
// reported as such, with the system's own text.
class OutputFile {
public:
    class Error : public std::runtime_error {
    public:
        Error(const std::string& message, bool diskFull) : std::runtime_error(message), full(diskFull) {}
        bool diskFull() const noexcept { return full; }

    private:
        bool full;
    };

    // Creates the file, or empties an existing one; throws Error when it cannot.
    explicit OutputFile(const std::string& path);
    // Takes over a file the caller has just created (an open system handle).
    OutputFile(std::intptr_t openHandle, const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes all of the bytes or throws Error.
    void write(const char* data, std::size_t size);
    // Throws Error when the system reports a failure only now.
    void close();
    // Closes without reporting anything and removes the file: what a failed copy
    // leaves behind is of no use and only takes room.
    void discard() noexcept;

    const std::string& path() const { return filePath; }
    std::intptr_t nativeHandle() const { return handle; }

    // The failure to create `path`, from the system's error code.
    static Error cannotCreate(const std::string& path, long systemError);

private:
    std::string filePath;
    std::intptr_t handle;
};

}  // namespace vci
