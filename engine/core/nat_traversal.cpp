#include "core/nat_traversal.h"

#include <arpa/inet.h>

#include <atomic>

#include "base/libre.h"
#include "core/engine.h"
#include "host/deployment.h"
#include "session/call_sessions.h"

namespace telvane {
namespace {

std::atomic<std::int64_t> g_tick_for_tests_ms{0};

// The call in `object` as the keep-alive looks at it; nullopt when it has
// no voice channel, no known RTP socket or nowhere to send.
std::optional<nat::QuietCallCheck> CheckOf(CallObject& object, const nat::RtpSockets& sockets) {
    if (!object.in_use || !object.IsCall() || !object.call_state) {
        return std::nullopt;
    }
    const media::ChannelContext& channel = object.call_state->media.channel;
    if (!channel.has_channel() || channel.send_port() <= 0) return std::nullopt;
    nat::QuietCallCheck check;
    check.slot = object.slot;
    check.id = object.id();
    check.rtp_port = object.rtp_port;
    check.socket = sockets.SocketFor(object.rtp_port);
    if (check.socket < 0) return std::nullopt;
    check.remote.sin_family = AF_INET;
    check.remote.sin_port = htons(static_cast<std::uint16_t>(channel.send_port()));
    if (inet_pton(AF_INET, channel.send_address().c_str(), &check.remote.sin_addr) != 1) {
        return std::nullopt;
    }
    voicekit::CallStatistics statistics{};
    voicekit::VERTP_RTCP* rtp = channel.kit().rtp_rtcp;
    if (rtp && rtp->GetRTCPStatistics(channel.channel(), statistics) == 0) {
        check.packets_sent = statistics.packets_sent;
    }
    return check;
}

}  // namespace

NatTraversal::NatTraversal(Engine& engine, voicekit::DatagramHooks& kit_hooks)
    : m_engine(engine), m_kit_hooks(kit_hooks), m_timer(std::make_unique<struct tmr>()) {
    tmr_init(m_timer.get());
}

NatTraversal::~NatTraversal() {
    tmr_cancel(m_timer.get());
}

void NatTraversal::SetTickForTests(std::chrono::milliseconds tick) {
    g_tick_for_tests_ms.store(tick.count());
}

void NatTraversal::Start() {
    const std::int64_t shortened = g_tick_for_tests_ms.load();
    m_tick = shortened > 0 ? std::chrono::milliseconds(shortened) : kTick;
    m_media_keepalive = nat::MediaKeepAlive{};
    tmr_start(m_timer.get(), static_cast<std::uint64_t>(m_tick.count()), &NatTraversal::OnTick,
              this);
    // The hop count is the SIP keep-alive's time-to-live when parameter 64
    // sets none; one found at an earlier start says nothing now.
    m_engine.datagram_hooks().SetHopCount(0);
    // The probe's target lies outside this machine: a deployment setting
    // with no default, and no probe without it.
    if (const std::optional<in_addr> target = PublicProbeAddress()) {
        m_hop_probe.Start(*target, [this](int hops) {
            m_engine.datagram_hooks().SetHopCount(static_cast<std::uint32_t>(hops));
        });
    }
}

void NatTraversal::Stop() {
    tmr_cancel(m_timer.get());
    m_hop_probe.Stop();
    m_rtp_sockets.Clear();
}

void NatTraversal::OnTick(void* arg) {
    auto* self = static_cast<NatTraversal*>(arg);
    std::lock_guard guard(self->m_engine.lock());
    self->Tick();
    // Counted from now: a tick that ran late does not bunch the next ones.
    tmr_start(self->m_timer.get(), static_cast<std::uint64_t>(self->m_tick.count()),
              &NatTraversal::OnTick, self);
}

void NatTraversal::Tick() {
    // Parameter 27 cleared after the start turns the keep-alive off.
    if (!m_engine.params().Flag(VRX_PARAM_BEHIND_NAT)) return;
    CallTable& calls = m_engine.calls();
    for (int index = 0; index < CallTable::kSlots && index < nat::MediaKeepAlive::kSlots; ++index) {
        const auto check = CheckOf(calls.slot(index), m_rtp_sockets);
        if (!check || !m_media_keepalive.Tick(*check)) continue;
        sockaddr_in local{};
        socklen_t length = sizeof local;
        getsockname(check->socket, reinterpret_cast<sockaddr*>(&local), &length);
        m_kit_hooks.OnSent(check->socket, local, check->remote, nat::kMediaKeepAlive,
                           sizeof nat::kMediaKeepAlive);
    }
}

}  // namespace telvane
