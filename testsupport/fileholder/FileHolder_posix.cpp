// Holds a file (or folder) open as another program would, until told to let go
// or for at most the given time. An open file is no obstacle to unlinking or
// renaming here; the twin of the Windows holder shows just that.
//
//   fileholder <path> <ready marker> <release marker> <seconds>
//
// Writes the ready marker once the file is held ("held", or "failed <errno>").

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void writeMarker(const char* path, const std::string& text) { std::ofstream(path) << text; }

double now() {
    timespec time{};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    const int held = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (held < 0) {
        writeMarker(argv[2], "failed " + std::to_string(errno));
        return 1;
    }
    writeMarker(argv[2], "held");
    const double end = now() + std::strtod(argv[4], nullptr);
    while (now() < end && ::access(argv[3], F_OK) != 0) ::usleep(20000);
    ::close(held);
    return 0;
}
