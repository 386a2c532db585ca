// The sample connector's launcher: becomes the connector program beside it with
// the same arguments, so a started launcher is the running connector.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "SampleConnectorLayout.h"

int main(int argc, char** argv) {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        std::fprintf(stderr, "cannot find the launcher's own location\n");
        return 1;
    }
    const std::string connector = (self.parent_path() / sampleconnector::CONNECTOR_PROGRAM).string();
    std::vector<char*> arguments;
    arguments.push_back(const_cast<char*>(connector.c_str()));
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    arguments.push_back(nullptr);
    execv(connector.c_str(), arguments.data());
    std::perror(("cannot start " + connector).c_str());
    return 127;
}
