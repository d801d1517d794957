#pragma once
// A SIP far end over TLS for tests: a TLS listener on a loopback port of its
// own with one certificate, taking every connection a client opens (each
// handshake's outcome counted), cutting the requests from the streams and
// answering each over the connection it came on. Not a stack: no
// retransmissions, no connections of its own.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "peers/sip_message.h"
#include "peers/sip_probe.h"

namespace peers {

struct TlsSipRequest {
    SipMessage msg;
    int connection = 0;  // which connection it came on, counted from 1
};

class TlsSipPeer {
  public:
    TlsSipPeer(const std::filesystem::path& certificate, const std::filesystem::path& key,
               const std::string& ip = "127.0.0.1");
    ~TlsSipPeer();
    TlsSipPeer(const TlsSipPeer&) = delete;
    TlsSipPeer& operator=(const TlsSipPeer&) = delete;

    const std::string& ip() const { return m_ip; }
    std::uint16_t port() const { return m_port; }

    // The next request received, or nullopt after `timeout`.
    std::optional<TlsSipRequest> NextRequest(std::chrono::milliseconds timeout);
    // Answers over the connection the request came on (see AnswerText).
    void Answer(const TlsSipRequest& request, int code, const std::string& reason = "",
                const AnswerParts& parts = {});

    // Handshakes completed and failed so far.
    int Handshakes();
    int FailedHandshakes();

  private:
    struct Connection;
    void Run();
    void Accept();
    // False when the connection is over.
    bool Read(Connection& connection);
    void Cut(Connection& connection);
    void Flush();

    std::string m_ip;
    std::uint16_t m_port = 0;
    void* m_context = nullptr;  // SSL_CTX
    int m_listener = -1;
    int m_wake = -1;
    bool m_stop = false;  // under m_lock
    std::thread m_thread;

    std::mutex m_lock;
    std::deque<TlsSipRequest> m_requests;
    std::vector<std::pair<int, std::string>> m_outgoing;  // {connection, text}
    int m_handshakes = 0;
    int m_failed = 0;
    // The loop thread's own.
    std::map<int, Connection*> m_connections;
    int m_count = 0;
};

}  // namespace peers
