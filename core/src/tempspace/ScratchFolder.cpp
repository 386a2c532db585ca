#include "tempspace/ScratchFolder.h"

#include <Poco/Path.h>

#include "tempspace/PrivateFolder.h"
#include "vci/VciConstants.h"

namespace vci {

ScratchFolder::ScratchFolder() : folder(PrivateFolder::create(Poco::Path::temp(), TEMPORARY_FOLDER_PREFIX)) {}

// Leftovers in the temporary directory are not worth failing for: the next run's
// sweep takes them.
ScratchFolder::~ScratchFolder() { folder->removeIfUnused(); }

const std::string& ScratchFolder::path() const { return folder->path(); }

}  // namespace vci
