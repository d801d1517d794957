#pragma once

#include <sys/socket.h>

#include <chrono>
#include <memory>

#include "nat/hop_probe.h"
#include "nat/media_keepalive.h"
#include "nat/rtp_sockets.h"
#include "voicekit/datagram_hooks.h"

struct tmr;

namespace telvane {

class Engine;

// The engine takes itself for placed behind a NAT and keeps the NAT's
// bindings open: a keep-alive on the RTP socket of every call whose RTP has
// gone quiet, and the hop probe, whose hop count gives the SIP keep-alive
// its time-to-live. The tick runs on the engine thread under the lock.
class NatTraversal {
  public:
    static constexpr auto kTick = std::chrono::milliseconds(15000);

    // Keep-alives are reported to `kit_hooks` as sent, like the kit's own
    // datagrams on the same socket.
    NatTraversal(Engine& engine, voicekit::DatagramHooks& kit_hooks);
    ~NatTraversal();
    NatTraversal(const NatTraversal&) = delete;
    NatTraversal& operator=(const NatTraversal&) = delete;

    // At engine-thread start: the tick, and the hop probe when the
    // deployment names the public address to probe toward.
    void Start();
    // At Terminate: the tick ends and a probe in flight is stopped and
    // joined.
    void Stop();

    // The kit's bind hook, on whichever thread binds.
    void NoteBound(int fd, const sockaddr* address, socklen_t length) {
        m_rtp_sockets.NoteBound(fd, address, length);
    }
    int hop_count() const { return m_hop_probe.hop_count(); }
    nat::EchoSocketKind probe_socket_kind() const { return m_hop_probe.socket_kind(); }

    // Tests shorten the tick (0 restores it); the next Start takes it.
    static void SetTickForTests(std::chrono::milliseconds tick);

  private:
    static void OnTick(void* arg);
    void Tick();

    Engine& m_engine;
    voicekit::DatagramHooks& m_kit_hooks;
    nat::HopProbe m_hop_probe;
    nat::RtpSockets m_rtp_sockets;
    nat::MediaKeepAlive m_media_keepalive;
    std::unique_ptr<struct tmr> m_timer;
    std::chrono::milliseconds m_tick = kTick;
};

}  // namespace telvane
