/*
 * Finds the local IPv4 address that capture records use for a socket bound to 0.0.0.0. The default
 * route is picked from the kernel's route table text, then getifaddrs gives that interface's
 * address, and the first up, non-loopback interface is the fallback.
 */
#include "capture/local_address.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace telvane::capture {

std::string DefaultRouteInterface(std::string_view route_table) {
    std::istringstream lines{std::string(route_table)};
    std::string line;
    std::getline(lines, line);  // the column names
    std::string best;
    long best_metric = LONG_MAX;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, references, use, metric, mask;
        // Lines that do not yield eight fields are skipped, so a short or malformed line can never
        // be chosen.
        if (!(fields >> name >> destination >> gateway >> flags >> references >> use >> metric >>
              mask)) {
            continue;
        }
        // Destination, flags and mask are hexadecimal and metric is decimal: "eth0 00000000
        // 0102A8C0 0003 0 0 100 00000000" is an up default route with metric 100.
        const bool up = (std::strtoul(flags.c_str(), nullptr, 16) & RTF_UP) != 0;
        const bool default_route = std::strtoul(destination.c_str(), nullptr, 16) == 0 &&
                                   std::strtoul(mask.c_str(), nullptr, 16) == 0;
        const long value = std::strtol(metric.c_str(), nullptr, 10);
        // Strict less-than keeps the first of equal metrics.
        if (up && default_route && value < best_metric) {
            best = name;
            best_metric = value;
        }
    }
    return best;
}

in_addr OutsideAddress() {
    // An unreadable table gives empty text and no route interface, so the fallback address is
    // used.
    std::ifstream file("/proc/net/route");
    const std::string table{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::string route_interface = DefaultRouteInterface(table);
    in_addr found{};
    in_addr first_up{};
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        const in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if (!route_interface.empty() && route_interface == entry->ifa_name) {
            found = address;
            break;
        }
        const bool up = (entry->ifa_flags & IFF_UP) && !(entry->ifa_flags & IFF_LOOPBACK);
        if (up && first_up.s_addr == INADDR_ANY) first_up = address;
    }
    freeifaddrs(list);
    return found.s_addr != INADDR_ANY ? found : first_up;
}

}  // namespace telvane::capture
