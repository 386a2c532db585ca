/*
 * Holds up to two folders of the temporary directory for the process: the run's own, made on first
 * request, and the one the program's root lies in. One mutex guards both pointers. Fresh paths lie
 * inside the run folder, while lasting paths lie directly in the temporary directory and are
 * untouched by release. Asking for the run folder after release makes a new one.
 */
#include "vci/TemporarySpace.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <random>

#include <Poco/Path.h>

#include "tempspace/OwnerOnlyFolder.h"
#include "tempspace/PrivateFolder.h"
#include "vci/PlatformProfile.h"
#include "vci/VciConstants.h"
#include "vci/VciLog.h"

namespace vci {

namespace {

constexpr char STALE_FOLDER_REMOVED[] = "Removed a stale temporary folder";

// Lets go of what the process still holds when it ends without release (a test
// program, say): a folder it made is removed then.
struct HeldFolders {
    std::mutex mutex;
    std::unique_ptr<PrivateFolder> run;
    std::unique_ptr<PrivateFolder> program;
    // Only the run folder is removed here; the program's folder is let go but stays on disk,
    // unlike in release().
    ~HeldFolders() {
        if (run) run->removeIfUnused();
        program.reset();
    }
};

HeldFolders& held() {
    static HeldFolders folders;
    return folders;
}

std::atomic<unsigned> pathCounter{0};

std::string temporaryDirectory() { return Poco::Path::temp(); }

}  // namespace

std::string TemporarySpace::runFolder() {
    HeldFolders& folders = held();
    std::lock_guard<std::mutex> lock(folders.mutex);
    if (!folders.run) folders.run = PrivateFolder::create(temporaryDirectory(), TEMPORARY_FOLDER_PREFIX);
    return folders.run->path();
}

void TemporarySpace::createOwnerOnlyFolder(const std::string& path) { OwnerOnlyFolder::create(path); }

// Only a name is made, not a file. runFolder() locks the non-recursive mutex itself, so the caller
// must not hold it.
std::string TemporarySpace::freshPath(const std::string& namePrefix) {
    return runFolder() + platform::PATH_SEPARATOR + namePrefix + std::to_string(++pathCounter);
}

bool TemporarySpace::isInRunFolder(const std::string& path) {
    HeldFolders& folders = held();
    std::lock_guard<std::mutex> lock(folders.mutex);
    if (!folders.run) return false;
    // The closing separator keeps siblings out: with run folder "/tmp/a", neither "/tmp/ab" nor
    // "/tmp/a" itself matches.
    const std::string inside = folders.run->path() + platform::PATH_SEPARATOR;
    return path.compare(0, inside.size(), inside) == 0;
}

std::string TemporarySpace::lastingPath(const std::string& namePrefix) {
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    // The array holds 62 characters and a closing NUL, so sizeof - 2 gives 61, the last usable
    // index.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(LETTERS) - 2);
    std::string name = namePrefix;
    for (int i = 0; i < 16; ++i) name += LETTERS[pick(random)];
    return temporaryDirectory() + name;
}

void TemporarySpace::holdFolderOfProgram(const std::string& programRoot) {
    const std::string temporary = temporaryDirectory();
    if (programRoot.size() <= temporary.size() || programRoot.compare(0, temporary.size(), temporary) != 0) return;
    const std::string rest = programRoot.substr(temporary.size());
    // With "/tmp/" as the temporary directory, "/tmp/P1/app" leaves "P1/app" and so the name "P1".
    const std::string name = rest.substr(0, rest.find(platform::PATH_SEPARATOR));
    if (name.rfind(TEMPORARY_FOLDER_PREFIX, 0) != 0) return;
    HeldFolders& folders = held();
    std::lock_guard<std::mutex> lock(folders.mutex);
    if (!folders.program) folders.program = PrivateFolder::adopt(temporary, name);
}

void TemporarySpace::sweepStale() {
    const std::string temporary = temporaryDirectory();
    for (const std::string& name : PrivateFolder::namesIn(temporary, TEMPORARY_FOLDER_PREFIX)) {
        // A folder still held, even by this process, is refused and stays.
        if (PrivateFolder::removeIfStale(temporary, name)) {
            VciLog::writeToLog(std::string(STALE_FOLDER_REMOVED) + LOCATION_SEPARATOR + temporary + name);
        }
    }
}

void TemporarySpace::release(bool keepRunFolder) {
    HeldFolders& folders = held();
    std::lock_guard<std::mutex> lock(folders.mutex);
    if (folders.run) {
        if (keepRunFolder) {
            // A kept folder with content stays on disk but is no longer held, so a later sweep can
            // take it.
            folders.run->removeIfEmpty();
        } else {
            folders.run->removeIfUnused();
        }
    }
    folders.run.reset();
    if (folders.program) folders.program->removeIfUnused();
    folders.program.reset();
}

}  // namespace vci
