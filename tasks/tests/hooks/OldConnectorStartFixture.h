#pragma once

#include <string>

#include "HookTaskFixture.h"

// A run that replaced connector 1.7.0.10, whose launcher a test puts in place.
class OldConnectorStartTest : public HookTaskFixture {
protected:
    static constexpr char OLD_VERSION[] = "v1.7.0.10";

    std::string launcher() const { return properties->getConnectorLauncherLocation(OLD_VERSION); }
};
