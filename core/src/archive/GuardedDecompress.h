#pragma once

#include <cstddef>
#include <string>

#include "archive/ArchiveFile.h"
#include "archive/ZipDirectory.h"

namespace vci {

class EntryCopy;
class TargetFolder;

// Unpacks every entry of an archive under a destination, refusing entries that
// would land outside it, or in the file of an earlier entry spelled otherwise,
// before anything of theirs is written, writing no entry
// past the size the central directory records for it, checking each entry's
// local header, size and CRC against that record, and restoring recorded Unix
// modes. Archives of many independent entries are unpacked by two threads.
//
// The first failure ends the run and is thrown (std::runtime_error): the failing
// entry's own report, and of several, the one of the entry earliest in the archive.
class GuardedDecompress {
public:
    // `destination` must exist.
    GuardedDecompress(const ArchiveFile& archive, const ZipDirectory& directory, const std::string& destination);

    void decompressAllFiles();

private:
    // Entries before `accepted` have names that pass every check; `aliased` is
    // the first entry naming the file of an earlier one in another spelling.
    struct NameScan {
        std::size_t accepted;
        std::size_t aliased;
    };
    NameScan scanNames() const;
    bool entriesAreIndependent(std::size_t count) const;
    void unpackRange(std::size_t from, std::size_t to, TargetFolder& folder);
    void unpackInParallel(std::size_t count, unsigned threads, TargetFolder& folder);
    void unpackEntry(std::size_t index, TargetFolder& folder, EntryCopy& copier, bool nameChecked) const;

    const ArchiveFile& archive;
    const ZipDirectory& directory;
    std::string destination;
    std::size_t aliased;
};

}  // namespace vci
