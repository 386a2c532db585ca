#include "delta/DeltaAssembly.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "delta/DeltaFiles.h"
#include "delta/DeltaHash.h"
#include "delta/DeltaPatch.h"
#include "vci/FileStreams.h"
#include "vci/FolderRemoval.h"
#include "vci/VciConstants.h"

namespace vci {

namespace {

constexpr std::size_t BLOCK = 1024 * 1024;
// Hashing is most of the work of taking the installed files; past a few
// threads the reading and linking no longer keep up.
constexpr unsigned MOST_THREADS = 4;
constexpr const char* CHANGED_EARLIER = "An installed file differs from the manifest: ";
constexpr const char* WRONG_FILE = "A file of the new version differs from the manifest: ";
constexpr const char* MISSING_FILE = "A file of the manifest is missing: ";
constexpr const char* UNLISTED_FILE = "A file the manifest does not list: ";
constexpr const char* NOT_A_FILE = "Neither a file nor a folder: ";

std::filesystem::path pathOf(const std::string& text) { return std::filesystem::u8path(text); }

// The new version's path of a manifest path.
std::string below(const std::string& folder, const std::string& relative) {
    return (pathOf(folder) / pathOf(relative)).make_preferred().u8string();
}

// Takes an unchanged file of the installed version into the new one: linked
// where the system allows it, copied otherwise. Either way the bytes checked
// against the manifest are those of the file the new version holds.
void takeEarlier(const DeltaManifest::File& file, const std::string& installed, const std::string& staging,
                 std::vector<char>& buffer) {
    deltafiles::EarlierFile source(installed, file.path);
    if (deltafiles::keepsModes() && source.mode() != file.mode) {
        throw DeltaRefused(CHANGED_EARLIER + file.path + " (mode)");
    }
    const std::string target = below(staging, file.path);
    // The folder is made on the way: a delta that fails early has made few.
    std::filesystem::create_directories(pathOf(target).parent_path());
    std::unique_ptr<deltafiles::NewFile> copy;
    if (!source.linkTo(target)) copy = std::make_unique<deltafiles::NewFile>(target);
    Sha256 engine;
    std::uint64_t size = 0;
    while (const std::size_t count = source.read(buffer.data(), buffer.size())) {
        size += count;
        // Never more than the manifest allows, whatever the file grows to meanwhile.
        if (size > file.size) throw DeltaRefused(CHANGED_EARLIER + file.path + " (size)");
        engine.update(buffer.data(), count);
        if (copy) copy->write(buffer.data(), count);
    }
    if (size != file.size) throw DeltaRefused(CHANGED_EARLIER + file.path + " (size)");
    if (engine.digest() != file.sha256) throw DeltaRefused(CHANGED_EARLIER + file.path + " (content)");
    if (copy) copy->finish(file.mode);
}

// Takes the unchanged files, each independent of the others, on as many
// threads as the machine has cores (up to a few); two threads making the same
// folder both find it made. Stops at the first refusal and throws it.
void takeAllEarlier(const std::vector<const DeltaManifest::File*>& files, const std::string& installed,
                    const std::string& staging) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            std::vector<char> buffer(BLOCK);
            while (!stopped) {
                const std::size_t index = next++;
                if (index >= files.size()) return;
                takeEarlier(*files[index], installed, staging, buffer);
            }
        } catch (...) {
            std::lock_guard<std::mutex> guard(failureLock);
            if (!failure) failure = std::current_exception();
            stopped = true;
        }
    };
    const std::size_t threads =
        std::min<std::size_t>({std::max(1U, std::thread::hardware_concurrency()), MOST_THREADS, files.size()});
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the threads there are do all of it then
        }
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

void checkDeltaFile(const DeltaManifest::File& file, const std::string& path, std::uint64_t size,
                    std::vector<char>& buffer) {
    if (size != file.size) throw DeltaRefused(WRONG_FILE + file.path + " (size)");
    if (deltafiles::keepsModes() && deltafiles::modeOf(path) != file.mode) {
        throw DeltaRefused(WRONG_FILE + file.path + " (mode)");
    }
    std::ifstream input;
    FileStreams::openForReading(input, path, std::ios::binary);
    Sha256 engine;
    while (input) {
        input.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (input.gcount() > 0) engine.update(buffer.data(), static_cast<std::size_t>(input.gcount()));
    }
    if (input.bad() || !input.eof()) throw DeltaRefused(WRONG_FILE + file.path + " (unreadable)");
    if (engine.digest() != file.sha256) throw DeltaRefused(WRONG_FILE + file.path + " (content)");
}

// Every file of the staging folder with "/" between its folders, by its size.
std::map<std::string, std::uint64_t> filesBelow(const std::string& folder) {
    std::map<std::string, std::uint64_t> files;
    const std::filesystem::path root = pathOf(folder);
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
         ++it) {
        const std::filesystem::file_status status = it->symlink_status();
        const std::string relative = it->path().lexically_relative(root).generic_u8string();
        if (std::filesystem::is_directory(status)) continue;
        if (!std::filesystem::is_regular_file(status)) throw DeltaRefused(NOT_A_FILE + relative);
        files[relative] = it->file_size();
    }
    return files;
}

}  // namespace

std::size_t DeltaAssembly::assemble(const DeltaManifest& manifest, const std::string& installed, const std::string& staging) {
    std::vector<char> buffer(BLOCK);
    std::filesystem::create_directories(pathOf(staging));
    std::vector<const DeltaManifest::File*> earlier;
    for (const auto& file : manifest.files) {
        if (file.source == DeltaManifest::Source::Earlier) earlier.push_back(&file);
    }
    takeAllEarlier(earlier, installed, staging);

    // One patch at a time: each holds its base and its result's window in memory.
    const std::string patches = below(staging, DELTA_PATCH_FOLDER);
    std::size_t patched = 0;
    for (const auto& file : manifest.files) {
        if (file.source != DeltaManifest::Source::Patch) continue;
        const std::string target = below(staging, file.path);
        std::filesystem::create_directories(pathOf(target).parent_path());
        DeltaPatch::apply(file, installed, below(patches, file.path + DELTA_PATCH_ENDING), target);
        ++patched;
    }
    FolderRemoval::removeIfPresent(patches);

    std::map<std::string, std::uint64_t> present = filesBelow(staging);
    for (const auto& file : manifest.files) {
        const auto found = present.find(file.path);
        if (found == present.end()) throw DeltaRefused(MISSING_FILE + file.path);
        // A file taken from the installed version or patched was checked on the very bytes it holds.
        if (file.source == DeltaManifest::Source::Delta) checkDeltaFile(file, below(staging, file.path), found->second, buffer);
        present.erase(found);
    }
    if (!present.empty()) throw DeltaRefused(UNLISTED_FILE + present.begin()->first);
    return patched;
}

}  // namespace vci
