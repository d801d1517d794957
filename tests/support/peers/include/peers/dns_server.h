#pragma once
// A DNS server on 127.0.0.x for failover tests (dnsmasq, no upstream, no
// system hosts file): answers A queries for the given names, SRV queries
// for the given services, NXDOMAIN for other names in the same domains.
// dnsmasq rotates the order of several A records from one query to the
// next; tests must not rely on the order.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "peers/child_process.h"
#include "peers/temp_dir.h"

namespace peers {

struct SrvRecord {
    std::string service;  // e.g. "_sip._udp.proxy.test"
    std::string target;   // a name with A records here
    uint16_t port = 5060;
    int priority = 10;
    int weight = 10;
};

struct DnsOptions {
    std::string ip = "127.0.0.2";
    uint16_t port = 0;                                    // 0: a free port
    std::multimap<std::string, std::string> a_records{};  // name -> IPv4 literal
    std::vector<SrvRecord> srv{};
};

class DnsServer {
  public:
    explicit DnsServer(DnsOptions options);
    ~DnsServer();
    DnsServer(const DnsServer&) = delete;
    DnsServer& operator=(const DnsServer&) = delete;

    const std::string& ip() const { return m_options.ip; }
    uint16_t port() const { return m_options.port; }
    // dnsmasq's log, one line per query and answer.
    std::string Log() const { return m_process.Log(); }
    bool Running() { return m_process.Running(); }
    void Stop() { m_process.Stop(); }

  private:
    // Empty when started, else the log of the failed start.
    std::string StartOnce();
    DnsOptions m_options;
    TempDir m_dir;
    ChildProcess m_process;
};

}  // namespace peers
