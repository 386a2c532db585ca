#pragma once

#include <ostream>

#include "servicefw/Export.h"
#include "servicefw/Framework.h"

namespace servicefw {

class SERVICEFW_EXPORT FrameworkFactory {
public:
    // Each call makes an independent framework. `logger` receives a line per
    // bundle installed and started; null keeps the framework silent.
    Framework NewFramework(const FrameworkConfiguration& configuration = {}, std::ostream* logger = nullptr);
};

}  // namespace servicefw
