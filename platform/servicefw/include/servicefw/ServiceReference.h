#pragma once

#include <memory>
#include <string>

#include "servicefw/Export.h"

namespace servicefw {

namespace detail {
struct ServiceRecord;
}

// The result of a service lookup; false when nothing is registered under the
// interface's identifier.
class SERVICEFW_EXPORT ServiceReferenceBase {
public:
    ServiceReferenceBase() = default;
    ServiceReferenceBase(std::string interfaceId, std::shared_ptr<const detail::ServiceRecord> record);

    explicit operator bool() const { return record != nullptr; }
    const std::string& GetInterfaceId() const { return interfaceId; }
    // Location of the bundle that registered the service; empty when invalid.
    std::string GetBundleLocation() const;

    const std::shared_ptr<const detail::ServiceRecord>& getRecord() const { return record; }

private:
    std::string interfaceId;
    std::shared_ptr<const detail::ServiceRecord> record;
};

template <class Interface>
class ServiceReference : public ServiceReferenceBase {
public:
    ServiceReference() = default;
    explicit ServiceReference(const ServiceReferenceBase& base) : ServiceReferenceBase(base) {}
};

}  // namespace servicefw
