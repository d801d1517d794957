/*
 * Builds the engine's own DNS-SD instance name and the full service type string. Base36(0) gives
 * "0" and Base36(36) gives "10". On a little-endian host, port 5060 goes through htons as 50195
 * and prints as "12qb".
 */
#include "discovery/instance_name.h"

#include <arpa/inet.h>

#include <algorithm>

namespace telvane::discovery {

std::string Base36(std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string text;
    // A do-while, so zero still yields one digit.
    do {
        text.push_back(kDigits[value % 36]);
        value /= 36;
    } while (value != 0);
    // Digits come out least significant first and are reversed at the end.
    std::reverse(text.begin(), text.end());
    return text;
}

std::string InstancePrefix(in_addr host, std::uint16_t sip_port) {
    return Base36(ntohl(host.s_addr)) + "-" + Base36(htons(sip_port)) + "-";
}

std::string InstanceName(in_addr host, std::uint16_t sip_port, int counter) {
    return InstancePrefix(host, sip_port) + std::to_string(counter);
}

std::string FullServiceType(const std::string& label) {
    return "_" + label + "._udp";
}

}  // namespace telvane::discovery
