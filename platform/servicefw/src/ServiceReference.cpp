/*
 * Stores a lookup's identifier and record; the shared record keeps the service available to the
 * reference even after it is withdrawn.
 */
#include "servicefw/ServiceReference.h"

#include "FrameworkState.h"

namespace servicefw {

ServiceReferenceBase::ServiceReferenceBase(std::string id, std::shared_ptr<const detail::ServiceRecord> serviceRecord)
    : interfaceId(std::move(id)), record(std::move(serviceRecord)) {}

std::string ServiceReferenceBase::GetBundleLocation() const {
    return record ? record->bundleLocation : std::string();
}

}  // namespace servicefw
