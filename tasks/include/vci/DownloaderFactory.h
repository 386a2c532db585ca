#pragma once

#include <functional>
#include <memory>

#include "vci/Downloader.h"
#include "vci/Properties.h"
#include "vci/TaskExport.h"

namespace vci {

// Makes the Downloader of each download step of the tasks: one for this run's
// download location that accepts only archives signed with the release key of
// this build, packages for the connector version being installed (any version
// in the download-only workflow, which installs nothing), the installer archive
// for the release it belongs to.
class VCITASK_EXPORT DownloaderFactory {
public:
    using Maker = std::function<std::unique_ptr<Downloader>(Properties& properties)>;

    static std::unique_ptr<Downloader> make(Properties& properties);

    // Has make use `maker` instead, until the previous maker it returns is put
    // back; an empty maker stands for the verified Downloader. For tests, which
    // replace it before they run a task: it is not guarded against a task
    // running at the same time.
    static Maker replace(Maker maker);
};

}  // namespace vci
