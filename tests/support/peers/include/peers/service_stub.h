#pragma once
// The service stub (tests/support/service_stub) started on loopback: the
// softphone's first-hop proxy that answers the service's subscriptions and
// relays calls to an upstream proxy, adding the rate header. Topology and
// texts: tests/support/README.md.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "peers/child_process.h"
#include "peers/temp_dir.h"

namespace peers {

struct StubAccount {
    std::string pin{};
    long balance = 0;  // hundredths
    std::string currency = "USD";
    std::string display_mask = "#,##0.00";
    std::string status = "active";
    std::string plan_type = "cash";
    std::string caller_name{};
    std::string caller_id{};
    bool messages_waiting = false;
    int new_messages = 0;
    int old_messages = 0;
    bool ucf = false;
};

struct StubRate {
    std::string time_left = "MAX";  // seconds, or "MAX"
    std::string plan = "Standard";
    int init_interval = 60;
    double init_rate = 0.05;
    int incr_interval = 60;
    double incr_rate = 0.05;
    int e164code = 1;
    std::string country = "United States";
    int isocode = 840;
};

struct ServiceStubOptions {
    std::string ip = "127.0.0.1";
    uint16_t port = 0;       // 0: a free port
    std::string upstream{};  // "ip:port" of the proxy calls go to; empty: none
    std::string realm = "telvane.test";
    std::string server = "ServiceStub/1.0";
    std::map<std::string, StubAccount> accounts{};
    StubRate rate{};
    std::string rate_header = "X-Rate-Info";
    // "", "408", "503" or "silence"; for `failure_methods` (empty: all).
    std::string failure{};
    std::vector<std::string> failure_methods{};
    // Non-zero: SIP on TCP and TLS as well, on these ports. TLS needs the
    // server's certificate chain and key (PEM files).
    uint16_t tcp_port = 0;
    uint16_t tls_port = 0;
    std::string tls_certificate{};
    std::string tls_key{};
};

class ServiceStub {
  public:
    explicit ServiceStub(ServiceStubOptions options,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ~ServiceStub();
    ServiceStub(const ServiceStub&) = delete;
    ServiceStub& operator=(const ServiceStub&) = delete;

    const std::string& ip() const { return m_options.ip; }
    uint16_t port() const { return m_options.port; }
    const ServiceStubOptions& options() const { return m_options; }
    std::string hostport() const;

    // One control command (a JSON object) and its JSON answer.
    std::string Control(const std::string& json);
    // Shorthands for the commands; each throws when the stub says no.
    void SetFailure(const std::string& mode, const std::vector<std::string>& methods = {});
    void SetBalance(const std::string& account, long balance);
    // NOTIFY the account's live subscriptions to `event`; how many were sent.
    int Notify(const std::string& account, const std::string& event);
    // An out-of-dialog NOTIFY to "ip:port", from the stub's SIP port or,
    // with `stranger`, from another port of the same address.
    void NotifyOutOfDialog(const std::string& account, const std::string& event,
                           const std::string& target, bool stranger = false);
    // The stub's record of what happened, a JSON array of objects with
    // "kind" "request" | "notify" | "notify_answer" | "call_end".
    std::string Events(bool clear = false);

    void Stop();
    std::string Log() const { return m_process.Log(); }
    bool Running() { return m_process.Running(); }

  private:
    // Empty when started, else the log of the failed start.
    std::string StartOnce(std::chrono::milliseconds timeout);
    ServiceStubOptions m_options;
    TempDir m_dir;
    ChildProcess m_process;
    uint16_t m_control_port = 0;
    int m_control = -1;
    std::string m_buffer;
};

// The stub's configuration file text for `options` and a control port.
std::string ServiceStubConfig(const ServiceStubOptions& options, uint16_t control_port);

}  // namespace peers
