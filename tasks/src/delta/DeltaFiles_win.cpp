#include "delta/DeltaFiles.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace vci {
namespace deltafiles {

namespace {

std::filesystem::path pathOf(const std::string& text) { return std::filesystem::u8path(text); }

bool isLink(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
}

}  // namespace

// Windows keeps no permission bits; the streams stand in for the handle.
EarlierFile::EarlierFile(const std::string& folder, const std::string& relative)
    : handle(0), folderHandle(0), path(folder + "/" + relative) {
    std::filesystem::path current = pathOf(folder);
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = relative.find('/', start);
        current /= pathOf(relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (isLink(current)) throw std::runtime_error("A link in the installed version: " + path);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(current, error);
    if (!std::filesystem::exists(status)) throw std::runtime_error("Cannot open the installed file: " + path);
    if (!std::filesystem::is_regular_file(status)) throw std::runtime_error("Not a regular file: " + path);
    auto stream = std::make_unique<std::ifstream>(current, std::ios::binary);
    if (!*stream) throw std::runtime_error("Cannot open the installed file: " + path);
    handle = reinterpret_cast<std::intptr_t>(stream.release());
}

EarlierFile::~EarlierFile() { delete reinterpret_cast<std::ifstream*>(handle); }

// A running program cannot be deleted by any of its names here, so an old
// version sharing files with the new one could not be removed while the new
// one runs: files are always copied.
bool EarlierFile::linkTo(const std::string&) { return false; }

std::size_t EarlierFile::read(char* data, std::size_t size) {
    auto* stream = reinterpret_cast<std::ifstream*>(handle);
    stream->read(data, static_cast<std::streamsize>(size));
    if (stream->bad()) throw std::runtime_error("Cannot read " + path);
    return static_cast<std::size_t>(stream->gcount());
}

NewFile::NewFile(const std::string& path) : handle(0), path(path) {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(pathOf(path), error))) {
        throw std::runtime_error("Cannot create " + path + ": already there");
    }
    auto stream = std::make_unique<std::ofstream>(pathOf(path), std::ios::binary);
    if (!*stream) throw std::runtime_error("Cannot create " + path);
    handle = reinterpret_cast<std::intptr_t>(stream.release());
}

NewFile::~NewFile() { delete reinterpret_cast<std::ofstream*>(handle); }

void NewFile::write(const char* data, std::size_t size) {
    auto* stream = reinterpret_cast<std::ofstream*>(handle);
    stream->write(data, static_cast<std::streamsize>(size));
    if (!*stream) throw std::runtime_error("Cannot write " + path);
}

void NewFile::finish(unsigned) {
    auto* stream = reinterpret_cast<std::ofstream*>(handle);
    stream->close();
    if (!*stream) throw std::runtime_error("Cannot write " + path);
}

bool keepsModes() { return false; }

unsigned modeOf(const std::string&) { return 0; }

}  // namespace deltafiles
}  // namespace vci
