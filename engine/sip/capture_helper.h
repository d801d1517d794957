#pragma once
// The packet capture's place on a UDP socket of the SIP stack: a libre UDP
// helper below every other, so that it sees a datagram as it goes over the
// wire (after compaction and scrambling, before unscrambling). While a
// capture runs it sends the datagram itself and records it only when the
// socket took it, with the length the socket reported; otherwise it lets
// libre send. Runs on the engine thread, as the socket does.

#include <netinet/in.h>

struct udp_helper;
struct udp_sock;

namespace telvane::sip {

class CaptureHelper {
  public:
    static constexpr int kLayer = 0;

    CaptureHelper() = default;
    ~CaptureHelper();
    CaptureHelper(const CaptureHelper&) = delete;
    CaptureHelper& operator=(const CaptureHelper&) = delete;

    // 0 or an errno code. The helper must go before the socket.
    int Attach(struct udp_sock* socket);

  private:
    struct udp_sock* m_socket = nullptr;
    struct udp_helper* m_helper = nullptr;
    sockaddr_in m_local{};
};

}  // namespace telvane::sip
