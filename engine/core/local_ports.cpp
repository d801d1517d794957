#include <algorithm>

#include "core/engine.h"
#include "host/port_probe.h"
#include "trace/trace.h"

namespace telvane {

int Engine::ChooseLocalPort(int wanted_port) {
    const int port = wanted_port & 0xFFFF;
    if (port == 0 || m_transports.empty()) return 0;
    for (std::size_t index = 0; index < m_transports.size(); ++index) {
        if (m_transports[index].port == port) return static_cast<int>(index);
    }
    if (m_transports.size() >= kMaxTransports) return 0;
    const bool stream = m_transport_type == TransportType::kTcp;
    const int found = ProbeSipPort(port, 0, stream);
    const int minimum = m_params.Int(VRX_PARAM_SIP_PORT_MIN);
    const int maximum = m_params.Int(VRX_PARAM_SIP_PORT_MAX);
    if (found <= 0 || (maximum >= minimum && maximum != 0 && found > maximum)) return 0;
    for (std::size_t index = 0; index < m_transports.size(); ++index) {
        if (m_transports[index].port == found) return static_cast<int>(index);
    }
    if (m_sip.AddPort(static_cast<std::uint16_t>(found)) != 0) return 0;
    m_transports.push_back({static_cast<std::uint16_t>(found), static_cast<std::uint16_t>(port)});
    TV_LOG(0, VRX_TRACE_DETAIL, "SIP port %d added", found);
    WakeUp(0);
    return static_cast<int>(m_transports.size() - 1);
}

void Engine::BackOff(CallObject& object) {
    m_calls.StartTimer(object, NowMs() + object.backoff_ms, TimerPurpose::kRetry);
    object.backoff_ms = std::min<std::int64_t>(object.backoff_ms * 2, m_params.Number(29));
    ArmTimers();
}

void Engine::AwaitCancelled(CallObject& object, std::int64_t wait_ms) {
    m_calls.StartTimer(object, NowMs() + wait_ms, TimerPurpose::kCancelWait);
    ArmTimers();
}

}  // namespace telvane
