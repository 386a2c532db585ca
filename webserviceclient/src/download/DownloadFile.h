#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vci {

// The file a download writes, written with one system call per block handed
// in (the library's file streams cut every write into 4 KiB pieces). Failures
// are Poco::FileException.
class DownloadFile {
public:
    // Created or emptied, or, with `append`, continued at its end.
    DownloadFile(const std::string& path, bool append);
    ~DownloadFile();
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    void write(const char* data, std::size_t size);
    void close();

private:
    std::string path;
    // A descriptor or a handle, as the system has it.
    std::intptr_t handle = -1;
    bool open = false;
};

}  // namespace vci
