#include "TemporaryFolder.h"

#include <Poco/Path.h>

#include "PrivateFolder.h"
#include "vci/VciConstants.h"

namespace vci {

TemporaryFolder::TemporaryFolder() : folder(PrivateFolder::create(Poco::Path::temp(), TEMPORARY_FOLDER_PREFIX)) {}

// Leftovers in the temporary directory are not worth failing for: the next run's
// sweep takes them.
TemporaryFolder::~TemporaryFolder() { folder->removeIfUnused(); }

const std::string& TemporaryFolder::path() const { return folder->path(); }

}  // namespace vci
