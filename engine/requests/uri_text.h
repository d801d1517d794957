#pragma once

#include <string>

namespace telvane {

// A SIP URI for one of the engine's objects: the user (anything up to a
// first ':' dropped; a dropped "tel" marks the URI ";user=phone") at a host
// and port (the port left out above 65535), with the transport parameter.
std::string UriText(const std::string& user, const std::string& host, int port,
                    const char* transport = "udp");

// The user part that UriText puts in the URI.
std::string UriUser(const std::string& user);

}  // namespace telvane
