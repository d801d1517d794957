#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "base/libre.h"
#include "core/engine.h"
#include "core/nat_traversal.h"
#include "host/port_probe.h"
#include "params/user_agent.h"
#include "requests/requests.h"
#include "service/service_handlers.h"
#include "trace/trace.h"

namespace telvane {
namespace {

// Without a wake-up socket the loop looks at its shutdown flag this often.
constexpr std::uint64_t kPollWithoutWakeMs = 250;
// Keep-alive interval of the SIP flows behind a NAT.
constexpr int kNatKeepAliveSeconds = 30;
// Ports probed free before the start gives up on binding one.
constexpr int kPortAttempts = 5;

}  // namespace

void Engine::ThreadMain() {
    m_thread_id.store(std::this_thread::get_id());
    int result;
    {
        std::lock_guard guard(m_lock);
        try {
            result = ThreadStartUp();
        } catch (...) {
            result = VRX_FAILED;
        }
        m_start_gate.Open(result);
    }
    if (result == 0) {
        // libre's loop takes the engine lock itself and lets go of it only
        // while it polls.
        re_set_mutex(m_lock.native_handle());
        re_main(nullptr);
        re_set_mutex(nullptr);
    }
    std::lock_guard guard(m_lock);
    m_requests->Close();
    CloseWakeSocket();
    CloseCaptureControl();
    m_thread_id.store(std::thread::id{});
}

int Engine::ThreadStartUp() {
    const bool stream = m_params.Flag(VRX_PARAM_STREAM_TRANSPORT);
    const bool secure = m_params.Flag(VRX_PARAM_SECURE_TRANSPORT);
    m_transport_type = stream ? (secure ? TransportType::kTls : TransportType::kTcp)
                              : (secure ? TransportType::kDtls : TransportType::kUdp);
    if (m_transport_type == TransportType::kDtls) {
        // No proxy speaks SIP over DTLS; plain UDP instead would hand the
        // user's credentials to the network while they believe them secured.
        TV_LOG(0, VRX_TRACE_ESSENTIAL, "SIP over DTLS is not supported: not started");
        return VRX_ERR_NOT_SUPPORTED;
    }
    if (m_transport_type == TransportType::kTls) {
        std::string error;
        m_tls = sip::SipTls::Create(m_params.Text(VRX_PARAM_TLS_CA_FILE), &error);
        if (!m_tls) {
            TV_LOG(0, VRX_TRACE_ESSENTIAL, "SIP over TLS not started: %s", error.c_str());
            return VRX_FAILED;
        }
    }
    const bool stream_socket = m_transport_type != TransportType::kUdp;
    const SipStack::Transport transport = m_transport_type == TransportType::kTls
                                              ? SipStack::Transport::kTls
                                          : stream_socket ? SipStack::Transport::kTcp
                                                          : SipStack::Transport::kUdp;

    const int minimum = m_params.Int(VRX_PARAM_SIP_PORT_MIN);
    const int maximum = m_params.Int(VRX_PARAM_SIP_PORT_MAX);
    const bool has_maximum = minimum > 0 && maximum != 0 && maximum >= minimum;
    if (const int err = m_sip.Create(m_dns_servers, transport, this, &m_datagram_hooks,
                                     m_tls ? m_tls->tls() : nullptr)) {
        TV_LOG(0, VRX_TRACE_DETAIL, "SIP stack failed (%d)", err);
        return VRX_FAILED;
    }
    // Probed once the stack's DNS client holds the socket the system chose
    // for it, so the probe never offers that port. Another program may
    // still take the port between the probe and the bind: look again.
    int port = 0;
    int err = EADDRINUSE;
    for (int attempt = 0; attempt < kPortAttempts && err == EADDRINUSE; ++attempt) {
        port = ProbeSipPort(minimum > 0 && port > 0 ? port + 1 : minimum, has_maximum ? maximum : 0,
                            stream_socket);
        if (port <= 0 || (has_maximum && port > maximum)) {
            TV_LOG(0, VRX_TRACE_DETAIL, "No SIP port free from %d to %d", minimum,
                   has_maximum ? maximum : 65535);
            return VRX_FAILED_TO_ALLOCATE_PORT_IN_RANGE;
        }
        TV_LOG(0, VRX_TRACE_DETAIL, "SIP port %d (%s)", port, transport_param());
        err = m_sip.AddPort(static_cast<std::uint16_t>(port));
        if (err) TV_LOG(0, VRX_TRACE_DETAIL, "SIP stack on port %d failed (%d)", port, err);
    }
    if (err) return err == EADDRINUSE ? VRX_FAILED_TO_ALLOCATE_PORT_IN_RANGE : VRX_FAILED;
    m_transports.clear();
    m_transports.push_back({static_cast<std::uint16_t>(port),
                            static_cast<std::uint16_t>(minimum > 0 ? minimum : port)});
    if (m_datagram_hooks.Wanted() && DatagramHooksMissing()) {
        // Scrambling, compact forms, the tunnel or a keep-alive time-to-live
        // was asked for: without the hooks SIP would go out plain and direct.
        TV_LOG(0, VRX_TRACE_ESSENTIAL,
               "SIP datagram hooks not available with libre %s over %s: not started",
               sys_libre_version_get(), transport_param());
        return VRX_ERR_NOT_SUPPORTED;
    }
    // Before any listener of the engine's parts: they see only requests a
    // user agent may take.
    if (m_sip.CheckRequests([this] { return RequirableOptionTags(m_params); }) != 0) {
        return VRX_FAILED;
    }
    if (m_call_sessions && m_call_sessions->Open(m_sip.sip(), m_tls.get()) != 0) return VRX_FAILED;
    // Before any subscription listener: that one answers every NOTIFY.
    if (m_service->Listen(m_sip.sip()) != 0) return VRX_FAILED;
    if (m_requests->Open(m_sip.sip(), m_sip.dns(), m_tls.get()) != 0) return VRX_FAILED;
    // Last of all listeners.
    if (m_sip.CatchStrays() != 0) return VRX_FAILED;

    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // Always taken for behind a NAT, whatever the parameter held before.
    m_params.SetNumber(VRX_PARAM_BEHIND_NAT, 1);
    // Parameter 46 reads the keep-alive interval in use: a NAT's, unless the
    // host set one before Init.
    if (m_params.Int(VRX_PARAM_KEEP_ALIVE_SECONDS) == 0) {
        m_params.SetNumber(VRX_PARAM_KEEP_ALIVE_SECONDS, kNatKeepAliveSeconds);
    }
    m_nat->Start();
    OpenWakeSocket();
    OpenCaptureControl();
    if (m_wake_socket < 0) {
        tmr_start(m_poll_timer.get(), kPollWithoutWakeMs, &Engine::OnEngineTimer, this);
    }
    ArmTimers();
    return VRX_SUCCESS;
}

const char* Engine::transport_param() const {
    switch (m_transport_type) {
        case TransportType::kTcp:
            return "tcp";
        case TransportType::kTls:
            return "tls";
        case TransportType::kDtls:
            return "dtls";
        default:
            return "udp";
    }
}

void Engine::OpenWakeSocket() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        fd_listen(fd, FD_READ, &Engine::OnWakeReadable, this) != 0) {
        close(fd);
        return;
    }
    m_wake_socket = fd;
}

void Engine::CloseWakeSocket() {
    if (m_wake_socket < 0) return;
    fd_close(m_wake_socket);
    close(m_wake_socket);
    m_wake_socket = -1;
}

void Engine::OnWakeReadable(int, void* arg) {
    auto* engine = static_cast<Engine*>(arg);
    std::lock_guard guard(engine->m_lock);
    std::int32_t value;
    while (recv(engine->m_wake_socket, &value, sizeof value, MSG_DONTWAIT) > 0) {
    }
    TV_LOG(0, VRX_TRACE_DETAIL, "Woken up");
    engine->RunWork();
    engine->RunTimers();
    if (engine->m_shutdown.load()) re_cancel();
}

void Engine::OnEngineTimer(void* arg) {
    auto* engine = static_cast<Engine*>(arg);
    std::lock_guard guard(engine->m_lock);
    engine->RunTimers();
    if (engine->m_shutdown.load()) {
        re_cancel();
    } else if (engine->m_wake_socket < 0) {
        tmr_start(engine->m_poll_timer.get(), kPollWithoutWakeMs, &Engine::OnEngineTimer, engine);
    }
}

void Engine::OnWorkTimer(void* arg) {
    auto* engine = static_cast<Engine*>(arg);
    std::lock_guard guard(engine->m_lock);
    engine->RunWork();
}

void Engine::RunWork() {
    for (int id : m_calls.TakeWork()) {
        CallObject* object = m_calls.Find(id);
        if (object && m_call_sessions) m_call_sessions->RunWork(*object);
    }
}

void Engine::RunTimers() {
    for (int id : m_calls.TakeDue(NowMs())) {
        if (CallObject* object = m_calls.Find(id)) {
            TV_LOG(object->id(), VRX_TRACE_DETAIL, "timeout");
            if (object->timer_purpose == TimerPurpose::kRetry && Requests::Handles(*object)) {
                m_requests->RetryTimerFired(*object);
            } else if (object->timer_purpose == TimerPurpose::kTransferWait && m_call_sessions) {
                m_call_sessions->TransferTimedOut(*object);
            } else if (object->timer_purpose == TimerPurpose::kCancelWait && m_call_sessions) {
                m_call_sessions->CancelWaitOver(*object);
            }
        }
    }
    ArmTimers();
}

}  // namespace telvane
