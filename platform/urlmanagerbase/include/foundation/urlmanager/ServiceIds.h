/*
 * Defines the string keys by which services are looked up. The same strings are the name part of
 * an endpoint override, so changing a value breaks overrides written with the old one. As inline
 * variables they have one definition for all translation units, which lets an address table refer
 * to them without copying.
 */
#pragma once

#include <string>

// The identifiers of the maker's services that a URL manager can resolve.
namespace foundation {
namespace urlmanager {

inline const std::string VCI = "vci";
inline const std::string CONNECTOR_CONFIG = "connectorconfig";
inline const std::string SIGN_IN = "signin";
inline const std::string AUTHENTICATION = "authentication";
inline const std::string LOGIN = "login";
inline const std::string HELP = "help";
inline const std::string CONNECTOR_HELP = "connectorhelp";
inline const std::string WEBSITE = "website";
inline const std::string MESSAGING_AUTHENTICATION = "messagingauthentication";
inline const std::string MESSAGING_AUTHORIZATION = "messagingauthorization";
inline const std::string MESSAGING_BROKER_WEBSOCKET = "messagingbrokerws";
inline const std::string MESSAGING_NOTIFICATIONS = "messagingnotifications";
inline const std::string DRIVE = "drive";
inline const std::string DRIVE_SHARING = "drivesharing";
inline const std::string LICENSING = "licensing";
inline const std::string TELEMETRY = "telemetry";

}  // namespace urlmanager
}  // namespace foundation
