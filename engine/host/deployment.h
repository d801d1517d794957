#pragma once

#include <netinet/in.h>

#include <optional>
#include <vector>

namespace telvane {

// Values that point outside this machine belong to the deployment, not to
// the code: none has a default, and a step that needs one is skipped while
// it is unset. They come from the environment of the host program:
//   TELVANE_PUBLIC_PROBE_ADDRESS  public IPv4 address of the route lookup
//                                 and the hop probe
//   TELVANE_EXTRA_DNS_SERVERS     IPv4 resolvers added to the DNS server
//                                 list, comma-separated
std::optional<in_addr> PublicProbeAddress();
std::vector<in_addr> ExtraDnsServers();

}  // namespace telvane
