#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/libre.h"

namespace telvane::sip {

// The most addresses one proxy lookup keeps.
inline constexpr std::size_t kMaxProxyAddresses = 8;

// One A-record lookup of a proxy host. The proxy port is always known
// (5060 unless the proxy callback set another), so no SRV step is made.
// Dropping the object forgets the lookup: its answer never arrives.
class ProxyLookup {
  public:
    // The addresses found (at most 8, each with the proxy port), empty when
    // the name does not resolve.
    using Done = std::function<void(std::vector<struct sa> addresses)>;

    static std::unique_ptr<ProxyLookup> Start(struct dnsc* dns, const std::string& host,
                                              std::uint16_t port, Done done, int* error);
    // A lookup that finds nothing, for a name that is never asked (one the
    // engine refuses to send, or whose query could not start): its empty
    // answer comes from the loop, as an answer from the network would.
    static std::unique_ptr<ProxyLookup> NoAddress(Done done);
    ~ProxyLookup();
    ProxyLookup(const ProxyLookup&) = delete;
    ProxyLookup& operator=(const ProxyLookup&) = delete;

  private:
    ProxyLookup() = default;
    static void OnAnswer(int err, const struct dnshdr* header, struct list* answers,
                         struct list* authority, struct list* additional, void* arg);
    static void OnNoAddress(void* arg);

    struct dns_query* m_query = nullptr;
    struct tmr m_timer {};
    std::uint16_t m_port = 0;
    Done m_done;
};

// The first IPv4 address that the system's host lookup (the hosts file,
// multicast DNS ..., as the system is set up) gives for `host`, with
// `port`; none when it gives none. A final '.' is dropped: the hosts file
// names hosts without it. Blocks while the lookup runs.
std::optional<struct sa> SystemHostAddress(const std::string& host, std::uint16_t port);

// Moves `in_use` to the front of the list when the list holds it, so that a
// new request goes where a live registration already goes.
void PreferAddress(std::vector<struct sa>& addresses, const struct sa& in_use);

// "a,b,c" of the addresses' hosts.
std::string AddressListText(const std::vector<struct sa>& addresses);

}  // namespace telvane::sip
