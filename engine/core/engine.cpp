#include "core/engine.h"
#include "base/libre.h"
#include "core/nat_traversal.h"
#include "requests/requests.h"

#include <sys/socket.h>

#include <chrono>
#include <climits>

#include "service/service_handlers.h"
#include "trace/libre_messages.h"
#include "trace/status_names.h"
#include "trace/trace.h"

namespace telvane {

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Engine& Engine::Get() {
    static Engine engine;
    return engine;
}

Engine::Engine()
    : m_events(m_lock, *this),
      m_engine_timer(std::make_unique<struct tmr>()),
      m_work_timer(std::make_unique<struct tmr>()),
      m_poll_timer(std::make_unique<struct tmr>()),
      m_service(std::make_unique<service::ServiceHandlers>(*this)),
      m_requests(std::make_unique<Requests>(*this, *m_service)),
      m_nat(std::make_unique<NatTraversal>(*this, m_kit_hooks)),
      m_discovery(
          std::make_unique<discovery::ServiceDiscovery>(m_lock, m_events, [this] { WakeUp(0); })) {
    m_kit_hooks.on_bound = [this](int fd, const sockaddr* address, socklen_t length) {
        m_nat->NoteBound(fd, address, length);
    };
    m_datagram_hooks.SetLocalPortRoutes(&m_port_routes);
    m_requests->SetLocalPortRoutes(&m_port_routes);
    m_discovery->LoadLibrary("libdns_sd.so.1");
    tmr_init(m_engine_timer.get());
    tmr_init(m_work_timer.get());
    tmr_init(m_poll_timer.get());
    // The trace must outlive the engine: built first, it is destroyed last.
    trace::Trace::Get();
}

Engine::~Engine() {
    // A host that exits without Terminate: stop the thread rather than let
    // the process abort on a running one.
    if (initialised()) Terminate();
    if (m_thread.joinable()) m_thread.detach();
    // Nothing of ours may stay in libre's timer list after the library goes.
    tmr_cancel(m_engine_timer.get());
    tmr_cancel(m_work_timer.get());
    tmr_cancel(m_poll_timer.get());
    trace::UnrouteLibreMessages();
}

int Engine::WakeUp(int value) {
    if (value >= 0 && m_wake_socket >= 0) {
        const std::int32_t bytes = value;
        send(m_wake_socket, &bytes, sizeof bytes, MSG_DONTWAIT);
    }
    return value;
}

void Engine::SetStatus(CallObject& object, int status) {
    if (object.status == status) return;
    TV_LOG(object.id(), VRX_TRACE_DETAIL, "New call status old=%s new=%s",
           trace::StatusName(object.status), trace::StatusName(status));
    object.status = status;
    ApplyMicrophone(object);
    if (object.events_on) {
        const LastResponse& last = object.last;
        m_events.CallStatus(object.id(), status, last.code, last.reason.c_str(), last.warning_code,
                            last.warning_host.c_str(), last.warning_text.c_str());
    }
}

void Engine::EndAndFree(CallObject& object) {
    if (!object.in_use) return;
    SetStatus(object, VRX_CALL_STAT_ENDED);
    m_requests->Forget(object);
    m_calls.Free(object);
    { std::lock_guard guard(m_objects_mutex); }
    m_objects_gone.notify_all();
    ArmTimers();
}

int Engine::EndObject(CallObject& object) {
    if (object.end_in_progress) {
        // Refused busy after it was hung up: its tone plays until now.
        if (object.status == VRX_CALL_STAT_BUSY) {
            object.last.Clear();
            object.last.code = 487;
            object.last.reason = "Request Cancelled";
            EndAndFree(object);
        }
        return VRX_SUCCESS;
    }
    object.end_in_progress = true;
    object.proxy_callback = nullptr;
    if (Requests::Handles(object) && m_requests->End(object)) return VRX_SUCCESS;
    // A call with a session: BYE or CANCEL, then VRX_CALL_STAT_ENDED and the release.
    if (m_call_sessions && m_call_sessions->Hangup(object)) return VRX_SUCCESS;
    // Nothing of this object has reached the network: it ends here.
    object.last.Clear();
    object.last.code = 487;
    object.last.reason = "Request Cancelled";
    EndAndFree(object);
    return VRX_SUCCESS;
}

void Engine::ClearTaken(int call_id) {
    if (CallObject* object = m_calls.Find(call_id)) object->taken = false;
}

void Engine::RejectIfUntaken(int call_id) {
    CallObject* object = m_calls.Find(call_id);
    if (!object || object->taken) return;
    TV_LOG(call_id, VRX_TRACE_DETAIL, "Incoming call not taken by any listener: rejected with 503");
    object->taken = true;
    object->last.Clear();
    object->last.code = 503;
    object->last.reason = "Service Unavailable";
    if (m_call_sessions && m_call_sessions->Reject(*object, 503) == VRX_SUCCESS) return;
    EndAndFree(*object);
}

void Engine::ArmTimers() {
    if (!initialised()) return;
    const std::int64_t due = m_calls.NextDue();
    if (due == LLONG_MAX) {
        tmr_cancel(m_engine_timer.get());
        return;
    }
    const std::int64_t wait = std::max<std::int64_t>(0, due - NowMs());
    tmr_start(m_engine_timer.get(), static_cast<std::uint64_t>(wait), &Engine::OnEngineTimer, this);
}

void Engine::StartTimer(CallObject& object, std::int64_t delay_ms, TimerPurpose purpose) {
    m_calls.StartTimer(object, NowMs() + delay_ms, purpose);
    ArmTimers();
}

void Engine::ScheduleWork(CallObject& object) {
    m_calls.AddWork(object);
    tmr_start(m_work_timer.get(), 0, &Engine::OnWorkTimer, this);
    WakeUp(0);
}

}  // namespace telvane
