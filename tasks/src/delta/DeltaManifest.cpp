/*
 * Turns the JSON text of a delta manifest into a DeltaManifest and refuses it with DeltaRefused
 * when anything in it does not fit. The text is bounded in size, then the parser's events drive
 * ManifestReader, which keeps a stack of where it is and adds each file to the manifest as its
 * object closes. Only after the parse are the required root keys, the release and the paths
 * checked, since keys may come in any order and some rules concern the whole list. The caller gets
 * a manifest only when every step has passed.
 */
#include "delta/DeltaManifest.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/JSON/Handler.h>
#include <Poco/JSON/Parser.h>

#include "vci/FileStreams.h"
#include "vci/VciConstants.h"

namespace vci {

namespace {

constexpr const char* UNREADABLE = "The delta manifest cannot be read: ";
constexpr const char* MALFORMED = "The delta manifest is malformed: ";
constexpr const char* OTHER_RELEASE = "The delta manifest is for another ";
constexpr const char* BAD_PATH = "The delta manifest names an unusable path: ";
constexpr const char* TWICE = "The delta manifest lists a path twice: ";
constexpr const char* FILE_AND_FOLDER = "The delta manifest lists a file where another file's folder is: ";
constexpr const char* TOO_LARGE = "The delta manifest is larger than an update by delta allows: ";
constexpr const char* TOO_MANY = "The delta manifest lists more files than an update by delta allows: more than ";
constexpr const char* PATCH_TOO_LARGE = "The delta manifest patches a file larger than a patch allows: ";
constexpr unsigned MODE_BITS = 0777;
// Sizes are unsigned but kept within the signed 64-bit range, one by one and in their sum.
constexpr std::uint64_t LARGEST_SIZE = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// The path becomes part of paths on either operating system: plain names
// separated by "/", nothing that climbs out or means something else on Windows.
void checkPath(const std::string& path) {
    // The length 3 is given because the set ends in a NUL character, which a plain literal would
    // lose as its terminator.
    if (path.empty() || path.find_first_of(std::string("\\:\0", 3)) != std::string::npos) {
        throw DeltaRefused(BAD_PATH + path);
    }
    // Each part between slashes is looked at by itself. "/a", "a/" and "a//b" all produce an empty
    // part and are refused, which also rules out absolute paths.
    std::size_t start = 0;
    bool first = true;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") throw DeltaRefused(BAD_PATH + path);
        // The installer's own files come from its own archive; the patches' folder is the delta's own.
        if (first && (part == INSTALLER_FOLDER || part == DELTA_PATCH_FOLDER)) throw DeltaRefused(BAD_PATH + path);
        // The reserved folder names are refused only at the top; deeper down they are ordinary
        // names.
        first = false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
}

// Accepts exactly two lower-case hex digits per byte: "a7" gives 10 << 4 | 7 = 167, while "A7" is
// refused. On false the digest may already be partly filled, so it must not be used.
bool digestOf(const std::string& text, Sha256Digest& digest) {
    if (text.size() != 2 * digest.size()) return false;
    const auto nibble = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = nibble(text[2 * i]);
        const int low = nibble(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        digest[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

// Takes the manifest's values as the parser meets them, into the compact form,
// without a tree of the whole text: a manifest of many files costs what its
// files take, and one past the limit is given up at the first file too many.
class ManifestReader : public Poco::JSON::Handler {
public:
    explicit ManifestReader(DeltaManifest& manifest) : manifest(manifest) {}

    // What the whole text must have held.
    void finish() const {
        // A level still on the stack means that an object or array was never closed.
        if (!rootSeen || !levels.empty()) throw DeltaRefused(MALFORMED + std::string("no object"));
        for (const char* key : {DELTA_KEY_VERSION, DELTA_KEY_FROM, DELTA_KEY_PLATFORM}) {
            if (!rootKeys.has(key)) throw DeltaRefused(MALFORMED + std::string("no ") + key);
        }
        // The list may be empty, but it has to be there.
        if (!filesSeen) throw DeltaRefused(MALFORMED + std::string("no ") + DELTA_KEY_FILES);
    }

    void reset() override {}
    // The innermost level decides what an opening brace means: the root, a new file of the list,
    // or a value to be skipped or refused.
    void startObject() override {
        if (levels.empty()) {
            if (rootSeen) malformed("more than one object");
            rootSeen = true;
            levels.push_back(Level::Root);
        } else if (levels.back() == Level::Files) {
            // Checked before a file is begun, so a list of exactly the limit passes and the next
            // opening brace is refused.
            if (manifest.files.size() >= DELTA_MANIFEST_MOST_FILES) {
                throw DeltaRefused(TOO_MANY + std::to_string(DELTA_MANIFEST_MOST_FILES));
            }
            // Everything kept per file starts afresh. Otherwise a key missing here would take the
            // value, or count as seen, from the file before.
            current = DeltaManifest::File();
            fileKeys = Keys();
            fromEarlier = false;
            source = DeltaManifest::Source::Delta;
            levels.push_back(Level::File);
        } else {
            nested();
        }
    }
    void endObject() override { end(); }
    void startArray() override {
        // Also makes the levels.back() below valid, which needs a stack that is not empty.
        if (levels.empty()) malformed("no object");
        if (levels.back() == Level::Root && currentKey == DELTA_KEY_FILES) {
            filesSeen = true;
            levels.push_back(Level::Files);
        } else {
            nested();
        }
    }
    void endArray() override { end(); }
    void key(const std::string& name) override {
        // Remembered at every level, as the value events that follow carry no name. Keys inside a
        // skipped value are not recorded, so they may repeat.
        currentKey = name;
        if (levels.back() == Level::Root && !rootKeys.add(name)) malformed("the key " + name + " twice");
        if (levels.back() == Level::File && !fileKeys.add(name)) malformed("the key " + name + " twice");
    }
    void null() override { other(); }
    // A negative number becomes a huge one in the cast; the flag passed beside it gets it refused
    // wherever the number would be used.
    void value(int number) override { integer(number < 0, static_cast<std::uint64_t>(number)); }
    void value(unsigned number) override { integer(false, number); }
    void value(Poco::Int64 number) override { integer(number < 0, static_cast<std::uint64_t>(number)); }
    void value(Poco::UInt64 number) override { integer(false, number); }
    void value(double) override { other(); }
    void value(bool flag) override {
        if (at(Level::File) && currentKey == DELTA_KEY_FROM_EARLIER) {
            fromEarlier = flag;
        } else {
            other();
        }
    }
    void value(const std::string& text) override {
        if (at(Level::Root)) {
            if (currentKey == DELTA_KEY_VERSION) manifest.version = text;
            else if (currentKey == DELTA_KEY_FROM) manifest.from = text;
            else if (currentKey == DELTA_KEY_PLATFORM) manifest.platform = text;
            else other();
        } else if (at(Level::File)) {
            if (currentKey == DELTA_KEY_PATH) {
                current.path = text;
            } else if (currentKey == DELTA_KEY_SHA256 || currentKey == DELTA_KEY_BASE_SHA256) {
                // Both digests share this branch, and the key picks the one to fill. The path in
                // the message is empty when the file gives its path after the digest.
                if (!digestOf(text, currentKey == DELTA_KEY_SHA256 ? current.sha256 : current.baseSha256)) {
                    malformed("bad " + currentKey + " of " + current.path);
                }
            } else if (currentKey == DELTA_KEY_SOURCE) {
                if (text == DELTA_SOURCE_EARLIER) source = DeltaManifest::Source::Earlier;
                else if (text == DELTA_SOURCE_DELTA) source = DeltaManifest::Source::Delta;
                else if (text == DELTA_SOURCE_PATCH) source = DeltaManifest::Source::Patch;
                else malformed("unknown source " + text + " of " + current.path);
            } else {
                other();
            }
        }
    }

private:
    // The stack goes no deeper than Root, Files, File and Skipped. One Skipped entry stands for a
    // whole unknown value, however deeply nested, with its depth counted in skipped.
    enum class Level { Root, Files, File, Skipped };

    // The known keys an object has had, so that none is given twice.
    class Keys {
    public:
        bool add(const std::string& name) {
            const int index = indexOf(name);
            if (index < 0) return true;  // unknown keys are left to later versions
            // One bit for each entry of KNOWN: the key at index 3 has the bit 8. The list must
            // therefore not grow past the number of bits in an unsigned.
            const unsigned bit = 1U << index;
            if (seen & bit) return false;
            seen |= bit;
            return true;
        }
        bool has(const std::string& name) const {
            const int index = indexOf(name);
            return index >= 0 && (seen & (1U << index)) != 0;
        }

    private:
        static int indexOf(const std::string& name) {
            static const char* const KNOWN[] = {DELTA_KEY_VERSION, DELTA_KEY_FROM,      DELTA_KEY_PLATFORM,
                                                DELTA_KEY_FILES,   DELTA_KEY_PATH,      DELTA_KEY_SIZE,
                                                DELTA_KEY_SHA256,  DELTA_KEY_MODE,      DELTA_KEY_FROM_EARLIER,
                                                DELTA_KEY_SOURCE,  DELTA_KEY_BASE_SIZE, DELTA_KEY_BASE_SHA256};
            for (int i = 0; i < static_cast<int>(sizeof KNOWN / sizeof KNOWN[0]); ++i) {
                if (name == KNOWN[i]) return i;
            }
            return -1;
        }
        unsigned seen = 0;
    };

    [[noreturn]] static void malformed(const std::string& what) { throw DeltaRefused(MALFORMED + what); }
    bool at(Level level) const { return !levels.empty() && levels.back() == level; }

    // A value of a known key of the wrong kind; others are left to later versions.
    void other() {
        if (at(Level::Root) && (currentKey == DELTA_KEY_VERSION || currentKey == DELTA_KEY_FROM || currentKey == DELTA_KEY_PLATFORM)) {
            malformed(currentKey + " is no string");
        }
        if (at(Level::Root) && currentKey == DELTA_KEY_FILES) malformed("no file list");
        if (at(Level::Files)) malformed("a file is no object");
        // For a file's keys, has() tells known from unknown, since key() has recorded the name
        // before its value arrives. The two base keys are left to the last check, which has its
        // own message.
        if (at(Level::File) && fileKeys.has(currentKey) && currentKey != DELTA_KEY_BASE_SIZE && currentKey != DELTA_KEY_BASE_SHA256) {
            if (currentKey == DELTA_KEY_FROM_EARLIER) malformed(currentKey + " is no boolean");
            if (currentKey == DELTA_KEY_SIZE || currentKey == DELTA_KEY_MODE) malformed(currentKey + " is no integer");
            malformed(currentKey + " is no string");
        }
        if (at(Level::File) && (currentKey == DELTA_KEY_BASE_SIZE || currentKey == DELTA_KEY_BASE_SHA256)) malformed(currentKey + " of the wrong kind");
    }

    // An object or array where none is expected. other() refuses it for a known key; if it
    // returns, the value is skipped. For "x": {"a": [1]} the brace sets skipped to 1 and the
    // bracket raises it to 2; the two ends bring it back to 0, and the level is popped.
    void nested() {
        if (at(Level::Skipped)) {
            ++skipped;
            return;
        }
        other();
        levels.push_back(Level::Skipped);
        skipped = 1;
    }

    void integer(bool negative, std::uint64_t number) {
        if (!at(Level::File)) return other();
        // Both bounds are tested before anything is stored, so the narrowing of the mode loses
        // nothing: 0755 passes, and 512, one past 0777, is refused.
        const auto checked = [&](std::uint64_t most) {
            if (negative || number > most) malformed(currentKey + " out of range");
            return number;
        };
        if (currentKey == DELTA_KEY_SIZE) current.size = checked(LARGEST_SIZE);
        else if (currentKey == DELTA_KEY_BASE_SIZE) current.baseSize = checked(LARGEST_SIZE);
        else if (currentKey == DELTA_KEY_MODE) current.mode = static_cast<unsigned>(checked(MODE_BITS));
        else other();
    }

    // Serves objects and arrays alike, as the parser has already matched the brackets. A file is
    // completed while its level is still on the stack.
    void end() {
        if (at(Level::Skipped)) {
            if (--skipped == 0) levels.pop_back();
            return;
        }
        if (at(Level::File)) finishFile();
        levels.pop_back();
    }

    // Rules that involve several keys wait until the object closes, because the keys may come in
    // any order.
    void finishFile() {
        for (const char* name : {DELTA_KEY_PATH, DELTA_KEY_SIZE, DELTA_KEY_SHA256, DELTA_KEY_MODE, DELTA_KEY_FROM_EARLIER}) {
            if (!fileKeys.has(name)) malformed(std::string("no ") + name + " of a file " + current.path);
        }
        // A manifest made before patches says where a file comes from by fromEarlier alone.
        if (!fileKeys.has(DELTA_KEY_SOURCE)) source = fromEarlier ? DeltaManifest::Source::Earlier : DeltaManifest::Source::Delta;
        // fromEarlier is true for the source Earlier alone; a patched file has to say false,
        // although it needs a base.
        if (fromEarlier != (source == DeltaManifest::Source::Earlier)) malformed("fromEarlier and source disagree for " + current.path);
        current.source = source;
        if (source == DeltaManifest::Source::Patch) {
            // Only a patch must name its base; for the other sources the base keys may be left
            // out.
            if (!fileKeys.has(DELTA_KEY_BASE_SIZE) || !fileKeys.has(DELTA_KEY_BASE_SHA256)) {
                malformed("no base of the patched " + current.path);
            }
            // The limit holds for both ends of the patch, the file it starts from and the file it
            // makes.
            if (current.size > DELTA_PATCH_MOST_BYTES || current.baseSize > DELTA_PATCH_MOST_BYTES) {
                throw DeltaRefused(PATCH_TOO_LARGE + current.path);
            }
        }
        // Leaves current in a moved-from state; startObject replaces it before the next file is
        // read.
        manifest.files.push_back(std::move(current));
    }

    // The caller's object, filled in place; it must outlive the reader, and after a refusal it may
    // be half filled.
    DeltaManifest& manifest;
    std::vector<Level> levels;
    // How many objects and arrays are open within the skipped value, its outermost included.
    std::size_t skipped = 0;
    std::string currentKey;
    bool rootSeen = false;
    bool filesSeen = false;
    Keys rootKeys;
    Keys fileKeys;
    DeltaManifest::File current;
    bool fromEarlier = false;
    DeltaManifest::Source source = DeltaManifest::Source::Delta;
};

// An exact comparison of text, with no ordering of versions: "1.0" and "1.0.0" are different
// releases here.
void requireEqual(const std::string& what, const std::string& actual, const std::string& expected) {
    if (actual != expected) throw DeltaRefused(OTHER_RELEASE + what + ": " + actual + ", not " + expected);
}

// Every path usable, none twice, none where another file's folder is (which
// would fail half way through the staging folder), and sizes that add up.
void checkFiles(const std::vector<DeltaManifest::File>& files) {
    // Pointers into the files avoid copying every path, and the manifest keeps its own order while
    // these are sorted. The vector of files must not change as long as they are in use.
    std::vector<const std::string*> paths;
    paths.reserve(files.size());
    std::uint64_t total = 0;
    for (const auto& file : files) {
        checkPath(file.path);
        paths.push_back(&file.path);
        // Written as a subtraction so that the test itself cannot overflow: total never exceeds
        // LARGEST_SIZE, so the difference is never negative.
        if (file.size > LARGEST_SIZE - total) throw DeltaRefused(MALFORMED + std::string("the sizes add up to too much"));
        total += file.size;
    }
    std::sort(paths.begin(), paths.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    // The search relies on the sort above and must use the same order.
    const auto listed = [&](const std::string& path) {
        return std::binary_search(paths.begin(), paths.end(), &path,
                                  [](const std::string* a, const std::string* b) { return *a < *b; });
    };
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Sorting has put equal paths next to each other, so comparing neighbours finds every
        // repeat.
        if (i > 0 && *paths[i] == *paths[i - 1]) throw DeltaRefused(TWICE + *paths[i]);
        // Looks up each folder on the way: for "a/b/c" these are "a" and "a/b". Comparing
        // neighbours would not do here: in "a", "a-b", "a/c" another name stands between the file
        // "a" and the path that needs it as a folder, since "-" sorts before "/".
        for (std::size_t slash = paths[i]->find('/'); slash != std::string::npos; slash = paths[i]->find('/', slash + 1)) {
            if (listed(paths[i]->substr(0, slash))) throw DeltaRefused(FILE_AND_FOLDER + *paths[i]);
        }
    }
}

}  // namespace

// The reverse of digestOf, in the same lower-case form: the byte 167 becomes "a7", high half
// first.
std::string hexOf(const Sha256Digest& digest) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 0x0f];
    }
    return text;
}

DeltaManifest DeltaManifest::read(const std::string& manifestPath, const std::string& version, const std::string& from,
                                  const std::string& platform) {
    std::ifstream input;
    FileStreams::openForReading(input, manifestPath, std::ios::binary);
    // The size is taken from the end of the file, so that one past the limit is refused before
    // memory is set aside for it.
    input.seekg(0, std::ios::end);
    const std::streamoff size = input.tellg();
    input.seekg(0, std::ios::beg);
    // One test for all the steps above: a stream that has failed stays failed, and tellg then
    // gives -1.
    if (!input || size < 0) throw DeltaRefused(UNREADABLE + manifestPath);
    if (static_cast<std::uint64_t>(size) > DELTA_MANIFEST_MOST_BYTES) {
        throw DeltaRefused(TOO_LARGE + std::to_string(size) + " bytes, more than " + std::to_string(DELTA_MANIFEST_MOST_BYTES));
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    input.read(&text[0], size);
    // A file that became shorter after it was measured gives fewer bytes than asked and is
    // refused, not parsed with zero bytes at its end.
    if (input.gcount() != size || input.bad()) throw DeltaRefused(UNREADABLE + manifestPath);
    return parse(text, version, from, platform);
}

DeltaManifest DeltaManifest::parse(const std::string& text, const std::string& version, const std::string& from,
                                   const std::string& platform) {
    // Repeated here because parse can be called with a text that did not come through read.
    if (text.size() > DELTA_MANIFEST_MOST_BYTES) throw DeltaRefused(TOO_LARGE + std::to_string(text.size()) + " bytes");
    DeltaManifest manifest;
    // Shared with the parser, so the reader is still there for finish after the parser has gone.
    Poco::SharedPtr<ManifestReader> reader(new ManifestReader(manifest));
    try {
        Poco::JSON::Parser parser(reader);
        parser.parse(text);
    } catch (const Poco::Exception& error) {
        throw DeltaRefused(MALFORMED + error.displayText());
    }
    // Comes before the comparisons, so that a missing key is reported as missing and not as an
    // empty version that differs.
    reader->finish();
    requireEqual("version", manifest.version, version);
    requireEqual("earlier version", manifest.from, from);
    requireEqual("platform", manifest.platform, platform);
    checkFiles(manifest.files);
    return manifest;
}

}  // namespace vci
