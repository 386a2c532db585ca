#pragma once

#include <ostream>

#include "servicefw/Framework.h"

namespace servicefw {

class FrameworkFactory {
public:
    // Each call makes an independent framework. `logger` receives a line per
    // bundle installed and started; null keeps the framework silent.
    Framework NewFramework(const FrameworkConfiguration& configuration = {}, std::ostream* logger = nullptr);
};

}  // namespace servicefw
