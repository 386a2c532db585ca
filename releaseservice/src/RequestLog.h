#pragma once

#include <mutex>
#include <ostream>
#include <string>

namespace vci {

// One line per request, written whole so that lines of parallel requests never mix.
class RequestLog {
public:
    explicit RequestLog(std::ostream& out);
    void write(const std::string& line);

private:
    std::ostream& out;
    std::mutex mutex;
};

}  // namespace vci
