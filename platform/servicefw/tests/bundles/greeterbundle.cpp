/*
 * Registers one greeter as a service when the bundle starts; each greeter instance takes its
 * serial number from a shared atomic counter.
 */
#include <atomic>

#include "Greeter.h"
#include "servicefw/BundleActivator.h"

namespace {

std::atomic<int> created{0};

class Greeter : public servicefwtest::IGreeter {
public:
    std::string greet() const override { return "hello from the bundle"; }
    int serial() const override { return number; }

private:
    // The counter is raised before it is read, so the first instance gets 1.
    int number = ++created;
};

class GreeterActivator : public servicefw::BundleActivator {
public:
    void Start(servicefw::BundleContext context) override {
        context.RegisterService<servicefwtest::IGreeter>(std::make_shared<Greeter>());
    }
    void Stop(servicefw::BundleContext) override {}
};

}  // namespace

SERVICEFW_EXPORT_BUNDLE_ACTIVATOR(GreeterActivator)
