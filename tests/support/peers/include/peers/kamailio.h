#pragma once
// Kamailio on loopback as registrar and proxy with digest authentication
// (fixed password per user, no database, registrations in memory), or as a
// proxy that answers every request with one failure code.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "peers/child_process.h"
#include "peers/temp_dir.h"

namespace peers {

struct KamailioOptions {
    std::string ip = "127.0.0.1";
    uint16_t port = 0;  // 0: a free port
    std::string realm = "telvane.test";
    // Value of the Server header on Kamailio's own replies (and the
    // User-Agent of requests it makes).
    std::string server = "TestProxy/5.6";
    std::map<std::string, std::string> users{};  // user -> password
    // Transaction timers: how long a relayed request waits for the first
    // provisional answer, and an INVITE for its final one, before Kamailio
    // answers 408 itself.
    int fr_timer_ms = 4000;
    int fr_inv_timer_ms = 60000;
    // Non-zero: every request is answered with this code (408, 503 ...).
    int fail_code = 0;
    std::string fail_reason = "Service Unavailable";
    // Logs a "timing" line, wall-clock seconds to the microsecond, for each
    // INVITE and ACK received and each final INVITE reply passed back:
    // "timing SECONDS METHOD-OR-CODE FROM-USER CSEQ CALL-ID". Off by default,
    // as it writes to the log on every call.
    bool timing_log = false;
    // Non-zero: TCP and TLS listeners on these ports as well. TLS needs the
    // server's certificate chain and key (PEM files).
    uint16_t tcp_port = 0;
    uint16_t tls_port = 0;
    std::string tls_certificate{};
    std::string tls_key{};
};

// One "timing" line of a Kamailio log written with `timing_log`.
struct KamailioTiming {
    int64_t microseconds = 0;  // since the epoch
    std::string what;          // "INVITE", "ACK" or the reply's code
    std::string from_user;
    int cseq = 0;
    std::string call_id;
};
std::vector<KamailioTiming> ParseTimingLog(const std::string& log);

class Kamailio {
  public:
    // Starts and waits until it answers OPTIONS; throws with the log's tail
    // when it does not within `timeout`.
    explicit Kamailio(KamailioOptions options,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ~Kamailio();
    Kamailio(const Kamailio&) = delete;
    Kamailio& operator=(const Kamailio&) = delete;

    const std::string& ip() const { return m_options.ip; }
    uint16_t port() const { return m_options.port; }
    // "ip:port"
    std::string hostport() const;
    const KamailioOptions& options() const { return m_options; }

    // Contact URIs currently bound to `user` in the location table.
    std::vector<std::string> Contacts(const std::string& user);
    // One RPC command through the control socket (kamcmd); its output.
    std::string Rpc(const std::vector<std::string>& command);

    void Stop();
    std::string Log() const { return m_process.Log(); }
    bool Running() { return m_process.Running(); }
    const std::filesystem::path& dir() const { return m_dir.path(); }

  private:
    // Empty when started, else the log of the failed start.
    std::string StartOnce(std::chrono::milliseconds timeout);
    KamailioOptions m_options;
    TempDir m_dir;
    ChildProcess m_process;
};

}  // namespace peers
