// Archive extraction, on any archive: whole archives and single entries, each
// into a fresh destination. Afterwards nothing may exist outside the
// destinations but the archive itself, and no link anywhere.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "archive/ArchiveFile.h"
#include "FuzzSandbox.h"
#include "archive/ZipDirectory.h"
#include "vci/Extractor.h"

using vci::fuzz::FuzzSandbox;

namespace {

// Deep enough that an entry climbing out with "..", or landing beside the
// destination, would show up inside the sandbox rather than above it.
const std::string ARCHIVE = "in/a/b/archive.zip";
const std::string WHOLE = "out/a/b/whole";
const std::string SINGLE = "out/a/b/single";
// Single entries tried per archive; enough to reach every kind of entry.
constexpr std::size_t MAX_SINGLE_ENTRIES = 8;

// Entry names as the extractor's own directory reader lists them; none when
// it is no archive or its directory is refused.
std::vector<std::string> entryNames(const std::string& archivePath) {
    std::vector<std::string> names;
    try {
        const vci::ArchiveFile archive(archivePath);
        const vci::ZipDirectory directory(archive);
        for (std::size_t i = 0; i < directory.size() && names.size() < MAX_SINGLE_ENTRIES; ++i) {
            names.push_back(directory.name(i));
        }
    } catch (const std::exception&) {
    }
    return names;
}

void checkSandbox() {
    const std::vector<std::string> expected = {"in/", "in/a/", "in/a/b/", "in/a/b/archive.zip", "out/", "out/a/",
                                               "out/a/b/"};
    std::vector<std::string> outside;
    for (const vci::fuzz::TreeEntry& entry : vci::fuzz::listTree(FuzzSandbox::root())) {
        const std::string& path = entry.path;
        if (entry.link) vci::fuzz::fail("a link was made: " + path);
        const bool inside = path.rfind(WHOLE + "/", 0) == 0 || path.rfind(SINGLE + "/", 0) == 0;
        if (!inside) outside.push_back(path);
    }
    if (outside != expected) {
        std::string listing;
        for (const std::string& path : outside) listing += "\n  " + path;
        vci::fuzz::fail("written outside the destination:" + listing);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSandbox::freshFolder("in");
    FuzzSandbox::freshFolder("out");
    const std::string archive = FuzzSandbox::writeFile(ARCHIVE, data, size);
    const std::string whole = FuzzSandbox::freshFolder(WHOLE);
    const std::string single = FuzzSandbox::freshFolder(SINGLE);

    vci::Extractor extractor;
    try {
        extractor.unzipFile(archive, whole);
    } catch (const std::exception&) {
        // Refused archives and entries are answers, not faults.
    }
    for (const std::string& name : entryNames(archive)) {
        try {
            extractor.extractFileFromArchive(name, archive, single);
        } catch (const std::exception&) {
        }
    }
    checkSandbox();
    return 0;
}
