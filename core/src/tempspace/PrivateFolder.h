#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vci {

// A folder of the user's own directly inside a shared parent folder (the
// temporary directory), held for as long as the object lives so that no other
// run takes it for stale. Everything is reached through the folder opened when
// it was made or taken: a name another user could swap is never resolved again.
class PrivateFolder {
public:
    // A descriptor where the system numbers them, a handle value elsewhere.
    using NativeHandle = std::intptr_t;

    // A fresh owner-only folder named prefix + random characters.
    static std::unique_ptr<PrivateFolder> create(const std::string& parent, const std::string& prefix);
    // An existing folder, only when it is a real folder (no link) of the user's
    // own; null otherwise.
    static std::unique_ptr<PrivateFolder> adopt(const std::string& parent, const std::string& name);
    // Removes a folder of the user's own that no run holds; false when it is
    // held, not ours, not a folder, or could not be removed whole.
    static bool removeIfStale(const std::string& parent, const std::string& name);
    // The names in `parent` that begin with `prefix`.
    static std::vector<std::string> namesIn(const std::string& parent, const std::string& prefix);

    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::string& path() const { return folderPath; }
    const std::string& name() const { return folderName; }
    // Removes the folder with its content when no other process holds it too,
    // and lets go of it either way. True when it is gone.
    bool removeIfUnused();
    // Removes the folder only when nothing is in it, and lets go of it.
    bool removeIfEmpty();

private:
    PrivateFolder(std::string parent, std::string name, NativeHandle parentHandle, NativeHandle handle);
    void close();

    std::string folderPath;
    std::string folderName;
    NativeHandle parentHandle;
    NativeHandle handle;
};

}  // namespace vci
