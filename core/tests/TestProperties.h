#pragma once

#include <string>
#include <vector>

#include "vci/Properties.h"
#include "vci/base/TextConversion.h"

// Properties with test-chosen values on top of the test tree's build-time files.
class TestProperties : public vci::Properties {
public:
    using vci::Properties::put;
    using vci::Properties::setConnectorVersion;
    using vci::Properties::setInstallerVersion;

    void overlay(const std::vector<std::string>& arguments) {
        std::vector<std::wstring> wide;
        for (const auto& argument : arguments) wide.push_back(vci::widen(argument));
        std::vector<const wchar_t*> argv;
        for (const auto& argument : wide) argv.push_back(argument.c_str());
        overlayArgv(static_cast<int>(argv.size()), argv.data());
    }
};
