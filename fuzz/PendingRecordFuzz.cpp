// The pending-update record as a later run reads it, on any file content.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "FuzzSandbox.h"
#include "vci/VciConstants.h"
#include "vci/VciUpdateManager.h"

using vci::fuzz::FuzzSandbox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string metadata = FuzzSandbox::freshFolder("metadata");
    FuzzSandbox::writeFile(std::string("metadata/") + vci::UPDATE_PENDING_FILE, data, size);
    try {
        vci::VciUpdateManager manager(metadata);
        manager.getConnectorVersionPendingOnDisk();
        manager.getInstallerVersionPendingOnDisk();
        manager.getInstallerLocationReadyToRollover();
    } catch (const std::exception&) {
        // A damaged record is refused with an exception; that is the contract.
    }
    return 0;
}
