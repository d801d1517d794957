#pragma once

#include <netinet/in.h>

#include <string>
#include <string_view>

namespace telvane::capture {

// The interface of the default route (lowest metric) in a route table of
// the kernel's text form (/proc/net/route); empty when there is none.
std::string DefaultRouteInterface(std::string_view route_table);

// The address this machine sends from toward the outside: the first IPv4
// address of the default route's interface, else the first non-loopback
// IPv4 address of an interface that is up, else 0.0.0.0.
in_addr OutsideAddress();

}  // namespace telvane::capture
