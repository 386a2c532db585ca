#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vci::testsupport {

// A file or folder held open by another process, as a virus scanner or an
// indexer holds one: on Windows readable by others, but neither deletable nor
// renamable. Held from construction (which throws when the holder cannot open
// it) until release(), the end of the object, or `seconds` after the start.
class HeldFile {
public:
    // Which holder program holds it and how it starts: this build's own, or a
    // Windows build's under Wine, started through a launcher's words and given
    // every path in the form it names paths.
    struct Launch {
        std::string program;  // empty: this build's own holder
        std::vector<std::string> words;
        std::function<std::string(const std::string&)> pathFor;
    };

    explicit HeldFile(const std::filesystem::path& path, int seconds = 120);
    HeldFile(const std::filesystem::path& path, int seconds, const Launch& launch);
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
