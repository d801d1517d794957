/*
 * Reads the deployment's addresses from the environment, parsing each as dotted IPv4 with
 * inet_pton.
 */
#include "host/deployment.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <string>

namespace telvane {

std::optional<in_addr> PublicProbeAddress() {
    const char* text = std::getenv("TELVANE_PUBLIC_PROBE_ADDRESS");
    in_addr address{};
    if (!text || inet_pton(AF_INET, text, &address) != 1) return std::nullopt;
    return address;
}

std::vector<in_addr> ExtraDnsServers() {
    std::vector<in_addr> servers;
    const char* text = std::getenv("TELVANE_EXTRA_DNS_SERVERS");
    if (!text) return servers;
    const std::string list = text;
    std::size_t start = 0;
    // The <= also parses the piece after the last comma. Empty or malformed pieces fail inet_pton
    // and are dropped, so "a,,b" yields two servers when a and b parse.
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        in_addr address{};
        if (inet_pton(AF_INET, list.substr(start, comma - start).c_str(), &address) == 1) {
            servers.push_back(address);
        }
        start = comma + 1;
    }
    return servers;
}

}  // namespace telvane
