/*
 * Pulls one TXT value and one IPv4 answer out of raw DNS-SD reply data into strings, and rejects
 * anything malformed.
 */
#include "discovery/records.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace telvane::discovery {

std::optional<std::string> TxtValue(const DnssdLibrary& library, std::uint16_t txt_length,
                                    const void* txt, const char* key) {
    if (!library.available() || !txt || txt_length == 0) return std::nullopt;
    std::uint8_t value_length = 0;
    const void* found = library.TxtGetValuePtr(txt_length, txt, key, &value_length);
    if (!found) return std::nullopt;
    const auto* begin = static_cast<const char*>(txt);
    const auto* value = static_cast<const char*>(found);
    // The pointer the library returns must fall within the record, and its length must fit in the
    // bytes left after it; otherwise nothing is read.
    if (value < begin || value > begin + txt_length ||
        value_length > static_cast<std::size_t>(begin + txt_length - value)) {
        return std::nullopt;
    }
    // Capped at kTxtValueLimit first, then cut at an embedded zero byte. A 100-byte value
    // therefore yields at most 63 bytes.
    std::size_t length = std::min<std::size_t>(value_length, kTxtValueLimit);
    if (const void* zero = std::memchr(value, '\0', length)) {
        length = static_cast<std::size_t>(static_cast<const char*>(zero) - value);
    }
    return std::string(value, length);
}

std::optional<std::string> DottedAddress(std::uint16_t record_type, std::uint16_t data_length,
                                         const void* data) {
    // Only type A with exactly four data bytes can be copied into an in_addr.
    if (record_type != kDNSServiceType_A || data_length != 4 || !data) return std::nullopt;
    in_addr address;
    std::memcpy(&address, data, 4);
    char text[INET_ADDRSTRLEN];
    if (!inet_ntop(AF_INET, &address, text, sizeof text)) return std::nullopt;
    return std::string(text);
}

}  // namespace telvane::discovery
