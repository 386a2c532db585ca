#pragma once

#include <string>

namespace servicefwtest {

class IGreeter {
public:
    virtual ~IGreeter() = default;
    virtual std::string greet() const = 0;
    // Counts live greeters so that tests can see each start made a new object.
    virtual int serial() const = 0;
};

}  // namespace servicefwtest
