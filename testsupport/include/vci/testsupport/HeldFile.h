#pragma once

#include <filesystem>
#include <memory>

namespace vci::testsupport {

// A file or folder held open by another process, as a virus scanner or an
// indexer holds one: on Windows readable by others, but neither deletable nor
// renamable. Held from construction (which throws when the holder cannot open
// it) until release(), the end of the object, or `seconds` after the start.
class HeldFile {
public:
    explicit HeldFile(const std::filesystem::path& path, int seconds = 120);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // Tells the holder to let go and waits until it has ended.
    void release();
    // Kills the holder, as a run is killed: what it held is let go by the system.
    void kill();
    // Waits until a holder started with a time has let go by itself.
    void waitUntilLetGo();

private:
    struct Holder;
    std::unique_ptr<Holder> holder;
};

}  // namespace vci::testsupport
