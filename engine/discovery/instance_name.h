#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace telvane::discovery {

// Digits 0-9 then a-z, most significant first, "0" for zero.
std::string Base36(std::uint32_t value);

// The name of the engine's own service: its host address (first octet most
// significant), its SIP port as the 16 bits of network order read as a
// number, and the registration counter, each in base 36: "%s-%s-%d".
std::string InstanceName(in_addr host, std::uint16_t sip_port, int counter);

// What every name InstanceName gives for this host and port begins with.
std::string InstancePrefix(in_addr host, std::uint16_t sip_port);

// "_%s._udp" of the type label.
std::string FullServiceType(const std::string& label);

}  // namespace telvane::discovery
