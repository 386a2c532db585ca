#pragma once

#include <string>

#include "vci/CoreExport.h"

namespace vci {

class Properties;

// Removes one connector installation folder, and refuses any folder that is not a
// version folder inside the connector's (current or former) subroot.
class VCICORE_EXPORT Cleaner {
public:
    Cleaner(const std::string& installLocation, Properties& properties);
    Cleaner(const Cleaner& other) = default;
    virtual ~Cleaner();

    void clean();

protected:
    void removeRootIfEmpty();

private:
    static const std::string& checkPath(const std::string& path, Properties& properties);

    std::string installLocation;
};

}  // namespace vci
