#pragma once
// The engine's hooks on the UDP sockets of its SIP stack: every datagram the
// stack sends or receives passes through SendDatagram or ReceiveDatagram and
// is reported to the sink, as the stack built it or as it will parse it.
// Around them sit what the stack knows nothing of: compact header forms on
// sending (parameter 60), scrambling of SIP datagrams (parameter 59 bit 0, or
// the tunnel), tunnel frames to and from a local endpoint (parameter 41), and
// a short time-to-live for keep-alives (parameter 64, else the hop count).
//
// The hooks are one libre UDP helper per socket, at layer kLayer. A helper of
// a lower layer sees what goes on the wire: a sent datagram after the hooks
// changed it, a received one before they restore it. The mbuf such a helper
// is handed may live only for the call: copy, never keep a reference.
//
// Threads: only the engine thread runs the sockets, under the engine lock, so
// the working buffers need no lock; the hop count and the parameters are
// atomics that other threads may write.

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct mbuf;
struct sa;
struct udp_helper;
struct udp_sock;

namespace telvane {

class Parameters;

// Told of every SIP datagram the stack sends (direction 0) or hands to its
// parser (direction 1), with IPv4 addresses, under the engine lock.
class SipDatagramSink {
  public:
    virtual ~SipDatagramSink() = default;
    virtual void TraceDatagram(const sockaddr_in& from, const sockaddr_in& to,
                               const std::uint8_t* bytes, std::size_t length, int direction) = 0;
};

namespace sip {

class LocalPortRoutes;

class DatagramHooks {
  public:
    static constexpr int kLayer = 100;
    // Every working buffer, and the longest datagram taken or compacted.
    static constexpr std::size_t kBufferSize = 8192;
    // A tunnel frame: destination (or source) IPv4 address and port, in
    // network byte order, before the datagram.
    static constexpr std::size_t kFrameHeader = 6;

    // Results of ReceiveDatagram besides a length.
    static constexpr int kSocketError = -1;
    static constexpr int kRejected = -3;

    DatagramHooks(const Parameters& params, SipDatagramSink& sink);
    ~DatagramHooks();
    DatagramHooks(const DatagramHooks&) = delete;
    DatagramHooks& operator=(const DatagramHooks&) = delete;

    // Puts the hooks on one socket of the stack; 0 or an errno code.
    int Attach(struct udp_sock* socket);
    // Takes them off every socket; before the sockets go.
    void Detach();
    bool attached() const { return !m_sockets.empty(); }

    // Where the requests of objects with a SIP port of their own leave
    // from; none when every request leaves as the stack sends it.
    void SetLocalPortRoutes(LocalPortRoutes* routes) { m_routes = routes; }

    // Whether parameter `id` asks, as it stands, for what only the hooks
    // do: the tunnel (41), SIP scrambling (59 bit 0), compact forms (60), a
    // keep-alive time-to-live (64). Without the hooks, SIP would go out
    // plain and direct in spite of it.
    bool Wants(int id) const;
    // Whether any of them does.
    bool Wanted() const;

    // The tunnel endpoint's address, or none (frames are then not made).
    void SetTunnelEndpoint(std::optional<sockaddr_in> endpoint) { m_tunnel_endpoint = endpoint; }
    // The hop probe's finding (written from its thread): the keep-alive
    // time-to-live when parameter 64 is 0; 0 for none.
    void SetHopCount(std::uint32_t hops) { m_hop_count.store(hops, std::memory_order_relaxed); }

    struct Socket;
    // The stack's datagram on its way to `destination`: the length the stack
    // asked to send, or -1 (scrambler failure, socket error).
    int SendDatagram(Socket& socket, std::span<const std::uint8_t> datagram,
                     const struct sa& destination);
    // A datagram as it came off the socket, from `source`: restored in place,
    // with `source` replaced for a tunnel frame. Returns its length, 0 for
    // nothing, kSocketError for a tunnel frame shorter than its header,
    // kRejected when the unscrambler rejects it.
    int ReceiveDatagram(struct sa& source, struct mbuf& datagram);
    // What then becomes of a datagram that ReceiveDatagram left `length`
    // long, from `source` to the socket at `local`: true when it goes on to
    // the stack's parser, false when it is dropped here (nothing left, a
    // short frame, a rejection, too long, a keep-alive, or what the stack
    // could not decode).
    bool HandsOn(const sockaddr_in& local, const struct sa& source, struct mbuf& datagram,
                 int length);

  private:
    static bool OnSend(int* err, struct sa* destination, struct mbuf* datagram, void* arg);
    static bool OnReceive(struct sa* source, struct mbuf* datagram, void* arg);
    // Sends through the helpers below the hooks, with `ttl` for the time
    // when it is not 0.
    int SendBelow(Socket& socket, const struct sa& target, std::span<const std::uint8_t> bytes,
                  int ttl);
    // The socket on the same address as `socket` with local `port`.
    Socket* SocketAt(const Socket& socket, std::uint16_t port) const;
    int KeepAliveTtl() const;
    bool Tunnelled() const;
    bool Scrambled() const;

    const Parameters& m_params;
    SipDatagramSink& m_sink;
    LocalPortRoutes* m_routes = nullptr;
    std::vector<std::unique_ptr<Socket>> m_sockets;
    std::optional<sockaddr_in> m_tunnel_endpoint;
    std::atomic<std::uint32_t> m_hop_count{0};

    std::array<char, kBufferSize> m_compacted{};
    std::array<std::uint8_t, kBufferSize + kFrameHeader> m_wire{};
    std::array<std::uint8_t, kBufferSize> m_restored{};
    std::array<std::uint8_t, kBufferSize> m_work{};
};

}  // namespace sip
}  // namespace telvane
