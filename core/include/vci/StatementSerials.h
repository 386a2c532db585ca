#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "vci/CoreExport.h"

namespace vci {

// The highest release-statement serial accepted in one installation root, per
// channel ("<environment>/<release>"), so that no later run there takes an older
// statement: a network that replays one cannot roll the installation back.
//
// The record is a text file in the root (STATEMENT_SERIALS_FILE): a header line,
// then one "<channel>\t<serial>" line per channel. It is replaced whole (written
// under a temporary name, flushed, renamed), so a reader sees the old or the new
// record, never half of one. A missing or unreadable record counts as serial 0;
// a corrupt one is logged, and its lines that still read count.
class VCICORE_EXPORT StatementSerials {
public:
    explicit StatementSerials(std::string installRoot);

    // 0 when the root has accepted no statement of the channel.
    std::uint64_t highest(const std::string& channel) const;
    // Records the serial when it is above the one recorded; throws
    // std::runtime_error when the record cannot be written.
    void raise(const std::string& channel, std::uint64_t serial) const;

    std::string path() const;

private:
    std::map<std::string, std::uint64_t> read() const;

    std::string installRoot;
};

}  // namespace vci
