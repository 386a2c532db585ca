#pragma once

#include <cstddef>

#include "vci/WebServiceClientExport.h"

namespace vci {

// Sees the bytes of a downloaded file as they are written, so that work over
// them (a digest, say) needs no second read of the file. After the download it
// has seen exactly the file's content: every start from the beginning (a new
// attempt, a redirect) is announced by restart(), a resumed attempt continues.
class VCIWEBSERVICECLIENT_EXPORT DownloadObserver {
public:
    virtual ~DownloadObserver();
    virtual void restart() = 0;
    virtual void written(const char* data, std::size_t size) = 0;
};

}  // namespace vci
