#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "discovery/dnssd_library.h"

namespace telvane::discovery {

// Longest TXT value kept: the engine's text fields hold 64 bytes with their
// zero.
constexpr std::size_t kTxtValueLimit = 63;

// The value of `key` in a TXT record as the library finds it, copied by its
// length and only when it lies inside the record; cut at a zero byte and to
// kTxtValueLimit. No value when the key is missing or has no "=".
std::optional<std::string> TxtValue(const DnssdLibrary& library, std::uint16_t txt_length,
                                    const void* txt, const char* key);

// Dotted IPv4 text of an address query's answer: only a type A record of
// exactly four bytes is an address.
std::optional<std::string> DottedAddress(std::uint16_t record_type, std::uint16_t data_length,
                                         const void* data);

}  // namespace telvane::discovery
