#pragma once

#include <chrono>
#include <cstddef>

namespace vci {

// Bounds on one attempt of a transaction or download, so that a peer that stalls,
// drips or never ends costs minutes, not hours. Tests shorten them.
struct TransferLimits {
    // Waiting this long for a connection, or for any byte, is a stall. A healthy
    // service answers within seconds.
    std::chrono::seconds stallTimeout{30};
    // A peer sending less than this on average over rateWindow is treated as
    // stalled; 1 KiB/s is far below any link the installer can work over.
    std::size_t minimumBytesPerSecond = 1024;
    // Long enough to ride out a pause on a working link.
    std::chrono::seconds rateWindow{30};
    // A whole transaction, redirects and TLS handshakes included: the release data
    // is a few hundred bytes.
    std::chrono::seconds transactionDeadline{120};
    // A whole download attempt: a package of several hundred MB over a slow but
    // working link; a cut download resumes where it stopped on the next attempt.
    std::chrono::seconds downloadDeadline{1800};
    // Transaction replies are held in memory; the release data is a few hundred
    // bytes, so 1 MiB is generous.
    std::size_t maxReplyBytes = 1024 * 1024;
};

}  // namespace vci
