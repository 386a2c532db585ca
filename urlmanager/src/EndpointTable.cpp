/*
 * Lists the connector's endpoints with the source of each URL. EndpointSelector compares a source
 * with the two environment names and takes anything else as the URL itself, so a misspelt
 * environment name would end up as an address.
 */
#include "EndpointTable.h"

#include "foundation/urlmanager/ServiceIds.h"

namespace vespraconnector {
namespace urlmanager {

namespace fu = foundation::urlmanager;

const std::map<std::string, std::string>& EndpointTable::get() {
    // The map sorts by name, so the order of these lines has no effect. The tests expect seventeen
    // entries.
    static const std::map<std::string, std::string> table = {
        {RELEASE_NOTES, VCI_RELEASE_NOTES_URL},
        {fu::VCI, FROM_INTEG},
        {fu::CONNECTOR_CONFIG, FROM_INTEG},
        {fu::SIGN_IN, FROM_PRODUCTION},
        {fu::AUTHENTICATION, FROM_PRODUCTION},
        {fu::LOGIN, FROM_PRODUCTION},
        {fu::HELP, FROM_PRODUCTION},
        {fu::CONNECTOR_HELP, FROM_PRODUCTION},
        {fu::WEBSITE, FROM_PRODUCTION},
        {fu::MESSAGING_AUTHENTICATION, FROM_PRODUCTION},
        {fu::MESSAGING_AUTHORIZATION, FROM_PRODUCTION},
        {fu::MESSAGING_BROKER_WEBSOCKET, FROM_PRODUCTION},
        {fu::MESSAGING_NOTIFICATIONS, FROM_PRODUCTION},
        {fu::DRIVE, FROM_PRODUCTION},
        {fu::DRIVE_SHARING, FROM_PRODUCTION},
        {fu::LICENSING, FROM_PRODUCTION},
        {fu::TELEMETRY, FROM_PRODUCTION},
    };
    return table;
}

}  // namespace urlmanager
}  // namespace vespraconnector
