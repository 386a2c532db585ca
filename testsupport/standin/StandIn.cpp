// A program tests place where another program is expected (a newer installer,
// a connector launcher): it waits, writes down its arguments and ends as the
// file beside it steers, so a test needs no shell script and runs the same on
// every system.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "StandInLayout.h"

int main(int argc, char** argv) {
    // Started by tests with its full path, which argv[0] keeps.
    const std::string self = argc > 0 ? argv[0] : "";
    int delayMilliseconds = 0;
    int exitCode = 0;
    std::ifstream steering(self + standin::STEERING_SUFFIX);
    for (std::string line; std::getline(steering, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        if (key == standin::DELAY_KEY) delayMilliseconds = value;
        if (key == standin::EXIT_CODE_KEY) exitCode = value;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMilliseconds));

    const std::string received = self + standin::RECEIVED_SUFFIX;
    const std::string part = received + standin::PART_SUFFIX;
    {
        std::ofstream out(part, std::ios::binary);
        for (int index = 1; index < argc; ++index) out << argv[index] << '\n';
    }
    std::error_code ignored;
    std::filesystem::rename(part, received, ignored);
    return exitCode;
}
