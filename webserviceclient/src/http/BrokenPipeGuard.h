#pragma once

namespace vci {

// While it lives, a write of this thread to a connection the peer has closed
// fails with an error instead of ending the process (TLS writes go past the
// network library's own protection). A kept connection can be closed by the
// server at the moment a request goes out on it.
class BrokenPipeGuard {
public:
    BrokenPipeGuard();
    ~BrokenPipeGuard();
    BrokenPipeGuard(const BrokenPipeGuard&) = delete;
    BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;

private:
    bool engaged = false;
    bool wasPending = false;
    unsigned char previousMask[128];
};

}  // namespace vci
