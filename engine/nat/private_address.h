#pragma once

#include <cstdint>

namespace telvane::nat {

// Whether an IPv4 address (network byte order) lies in one of the three
// private blocks of RFC 1918. Routers with such an address are taken for
// the user's own NATs, not for the public network.
bool IsPrivateAddress(std::uint32_t address);

}  // namespace telvane::nat
