/*
 * Queues engine events as word records in the ring and hands them to the registered listeners.
 * Each writer packs a fixed struct plus its string fields through Write. Write drops and counts a
 * record that does not fit, then either calls the host's notify callback or delivers at once.
 * ProcessEvents reads records one at a time, and Deliver dispatches each by kind, calling every
 * listener with this frame's hold on the engine lock released. m_running, m_generation and
 * m_delivering, read under the lock, let RemoveListener wait for a running call, let Close or Open
 * stop a delivery, and turn nested ProcessEvents calls away.
 */
#include "events/event_queue.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

#include "trace/trace.h"

namespace telvane {
namespace {

// Copies the struct after the header word instead of reading through a cast, so the struct's
// alignment need not match the ring's 4-byte words.
template <typename T>
T ReadPayload(const std::uint32_t* record) {
    T value;
    std::memcpy(&value, record + 1, sizeof value);
    return value;
}

}  // namespace

EventQueue::EventQueue(EngineLock& lock, IncomingCallHooks& hooks) : m_lock(lock), m_hooks(hooks) {
    m_callback_listener.context = this;
    // Routes the internal listener's detail calls to the callback SetEventCallback last stored. It
    // is atomic because this lambda reads it inside a delivery, without the lock.
    m_callback_listener.OnCallDetail = [](void* context, int code, const void* block) {
        auto* queue = static_cast<EventQueue*>(context);
        if (VrxEventCallback callback = queue->m_event_callback.load()) callback(code, block);
    };
}

void EventQueue::Open(VrxNotifyCallback notify) {
    m_ring.Allocate();
    m_delivering = false;
    // Bumping the generation makes a delivery still running from before stop without touching the
    // new ring. m_delivering is reset above because such a delivery returns without clearing it.
    ++m_generation;
    m_notify = notify;
}

void EventQueue::Close() {
    m_ring.Free();
    // The ring drops its storage, but a running ProcessEvents keeps its own reference. The bumped
    // generation tells it to stop once the current listener call returns.
    ++m_generation;
}

int EventQueue::AddListener(VrxCallListener* listener) {
    std::lock_guard guard(m_lock);
    return m_listeners.Add(listener);
}

int EventQueue::RemoveListener(VrxCallListener* listener) {
    // A unique_lock because the wait below must release and retake it.
    std::unique_lock guard(m_lock);
    const int result = m_listeners.Remove(listener);
    // With the lock held further out, the delivery could not take it to end.
    if (m_lock.DepthHeldByMe() > 1 || DeliveringOnThisThread()) return result;
    // Waits until no thread has this listener in m_running. For example, if thread B is inside its
    // OnCallStatus, the wait releases the lock so B can return and erase its entry;
    // ForEachListener then notifies.
    m_delivery_ended.wait(guard, [&] { return !Running(listener); });
    return result;
}

bool EventQueue::Running(const VrxCallListener* listener) const {
    return std::any_of(m_running.begin(), m_running.end(),
                       [&](const RunningCall& call) { return call.listener == listener; });
}

bool EventQueue::DeliveringOnThisThread() const {
    const auto me = std::this_thread::get_id();
    // True when this thread is inside any listener call, not only this listener's. Waiting then
    // would block on this thread's own entry.
    return std::any_of(m_running.begin(), m_running.end(),
                       [&](const RunningCall& call) { return call.thread == me; });
}

int EventQueue::SetEventCallback(VrxEventCallback callback) {
    std::lock_guard guard(m_lock);
    // Removing first means a null callback leaves the internal listener out of the table. A
    // non-null callback is stored before the listener goes back in.
    m_listeners.Remove(&m_callback_listener);
    if (callback) {
        m_event_callback.store(callback);
        m_listeners.Add(&m_callback_listener);
    }
    return VRX_SUCCESS;
}

int EventQueue::SetSipMessageCallback(VrxSipMessageCallback callback) {
    std::lock_guard guard(m_lock);
    m_sip_callback = callback;
    return VRX_SUCCESS;
}

void EventQueue::Write(std::uint16_t kind, const void* fixed, std::size_t fixed_bytes,
                       std::span<const StringField> strings, const void* extra,
                       std::size_t extra_bytes, std::size_t extra_field) {
    std::lock_guard guard(m_lock);
    // Before Open or after Close the event is discarded without a log line.
    if (!m_ring.allocated()) return;
    if (!WriteRecord(m_ring, kind, fixed, fixed_bytes, strings, extra, extra_bytes, extra_field)) {
        // fetch_add returns the previous count, so the logged total includes this drop: the third
        // drop logs 3. Records already queued are kept.
        const std::uint64_t dropped = m_dropped.fetch_add(1, std::memory_order_relaxed) + 1;
        TV_LOG(0, VRX_TRACE_ESSENTIAL,
               "Event ring full: kind %u dropped (%u words; %llu dropped so far)",
               static_cast<unsigned>(kind),
               RecordWords(fixed_bytes, strings, extra != nullptr, extra_bytes),
               static_cast<unsigned long long>(dropped));
        return;
    }
    // Runs with this function's hold on the engine lock still in place.
    AfterWrite();
}

void EventQueue::AfterWrite() {
    if (m_notify) {
        m_notify();
    } else {
        // With no notify callback, delivery runs here on the writer's thread, inside Write's hold
        // on the lock. That is the case RemoveListener detects with its depth check.
        ProcessEvents();
    }
}

int EventQueue::ProcessEvents() {
    std::unique_lock guard(m_lock);
    if (!m_ring.allocated()) return VRX_ERR_NOT_INITIALIZED;
    // A nested call returns at once, whether from a listener or from a write during delivery
    // without notify. The outer loop runs until the ring is empty, so records written meanwhile
    // are still delivered.
    if (m_delivering) return VRX_SUCCESS;
    m_delivering = true;
    const std::uint64_t generation = m_generation;
    // Holding the storage keeps the record being delivered alive even when a
    // listener terminates the engine meanwhile.
    const auto storage = m_ring.storage();
    // Popping only after delivery keeps the record's words out of Reserve's reach while listeners
    // read them, since Reserve never hands out words at or past the read index.
    while (!m_ring.Empty()) {
        const std::uint32_t* record = m_ring.Front();
        // Drops only this frame's hold on the lock. A hold taken further out, as by Write, stays.
        guard.unlock();
        Deliver(record);
        guard.lock();
        // Close or Open ran during the delivery. The indices now belong to another ring or to
        // none, so nothing is popped and m_delivering is left for Open to reset.
        if (m_generation != generation) return VRX_SUCCESS;
        m_ring.Pop();
    }
    m_delivering = false;
    return VRX_SUCCESS;
}

template <typename Call>
void EventQueue::ForEachListener(Call&& call) {
    const auto me = std::this_thread::get_id();
    // The table is read by index under the lock at every step, so a listener added during the
    // delivery is called in the same pass. The loop ends once the index reaches the current size.
    for (int i = 0;; ++i) {
        VrxCallListener* listener;
        {
            std::lock_guard guard(m_lock);
            if (i >= m_listeners.size()) return;
            listener = m_listeners.at(i);
            // Registering the call before the lock drops is what lets RemoveListener see it and
            // wait for it.
            m_running.push_back({listener, me});
        }
        call(*listener);
        std::lock_guard guard(m_lock);
        // Nested deliveries on one thread push several entries. The newest one of this thread is
        // the one this call pushed, so it is the one erased.
        const auto running = std::find_if(m_running.rbegin(), m_running.rend(),
                                          [&](const RunningCall& c) { return c.thread == me; });
        m_running.erase(std::next(running).base());
        // Wakes every RemoveListener waiting for some call to end. Each re-checks its own
        // listener.
        m_delivery_ended.notify_all();
    }
}

void EventQueue::Deliver(const std::uint32_t* record) {
    const auto* payload = record + 1;
    switch (EventRing::KindOf(record[0])) {
        case VRX_EVENT_INCOMING_CALL: {
            // Read in place: the record's words stay unwritten until ProcessEvents pops it after
            // Deliver returns.
            const auto* event = reinterpret_cast<const VrxIncomingCallEvent*>(payload);
            const int id = event->call_id;
            {
                // The taken flag is cleared under the lock before any listener runs and checked
                // under the lock after all have run. So only what the listeners do in this pass
                // decides whether the call is rejected.
                std::lock_guard guard(m_lock);
                m_hooks.ClearTaken(id);
            }
            ForEachListener([&](VrxCallListener& l) {
                if (l.OnIncomingCall) l.OnIncomingCall(l.context, id, event);
                if (l.OnCallDetail) l.OnCallDetail(l.context, VRX_DETAIL_INCOMING_CALL, event);
            });
            std::lock_guard guard(m_lock);
            m_hooks.RejectIfUntaken(id);
            break;
        }
        case VRX_EVENT_CALL_STATUS: {
            const auto e = ReadPayload<VrxCallStatusEvent>(record);
            ForEachListener([&](VrxCallListener& l) {
                if (l.OnCallStatus)
                    l.OnCallStatus(l.context, e.call_id, e.status, e.sip_code, e.reason,
                                   e.warning_code, e.warning_host, e.warning_text);
                if (l.OnCallDetail) l.OnCallDetail(l.context, VRX_DETAIL_CALL_STATUS, &e);
            });
            break;
        }
        case VRX_EVENT_MESSAGE_SUMMARY: {
            const auto e = ReadPayload<VrxMessageSummaryEvent>(record);
            ForEachListener([&](VrxCallListener& l) {
                if (l.OnVoicemailStatus)
                    l.OnVoicemailStatus(l.context, e.id, e.messages_waiting, e.new_messages,
                                        e.old_messages);
                if (l.OnCallDetail) l.OnCallDetail(l.context, VRX_DETAIL_MESSAGE_SUMMARY, &e);
            });
            break;
        }
        case VRX_EVENT_UCF_STATUS: {
            const auto e = ReadPayload<VrxUcfStatusEvent>(record);
            ForEachListener([&](VrxCallListener& l) {
                if (l.OnUcfStatus) l.OnUcfStatus(l.context, e.id, e.enabled);
                if (l.OnCallDetail) l.OnCallDetail(l.context, VRX_DETAIL_UCF_STATUS, &e);
            });
            break;
        }
        case VRX_EVENT_ENGINE_NOTIFY: {
            const auto e = ReadPayload<VrxEngineNotifyEvent>(record);
            ForEachListener([&](VrxCallListener& l) {
                if (l.OnEngineNotify)
                    l.OnEngineNotify(l.context, e.id, e.event, e.mime_type, e.mime_subtype,
                                     e.contents);
                if (l.OnCallDetail) l.OnCallDetail(l.context, VRX_DETAIL_ENGINE_NOTIFY, &e);
            });
            break;
        }
        case VRX_EVENT_HOLD_STATUS: {
            const auto e = ReadPayload<VrxHoldStatusEvent>(record);
            ForEachListener([&](VrxCallListener& l) {
                if (l.OnHoldStatus) l.OnHoldStatus(l.context, e.call_id, e.flags);
                if (l.OnCallDetail) l.OnCallDetail(l.context, VRX_DETAIL_HOLD_STATUS, &e);
            });
            break;
        }
        case VRX_EVENT_SERVICE_DISCOVERY: {
            const auto e = ReadPayload<VrxServiceDiscoveryEvent>(record);
            ForEachListener([&](VrxCallListener& l) {
                if (l.OnRendezvousStatus)
                    l.OnRendezvousStatus(l.context, e.added, e.name, e.description, e.address,
                                         e.port);
                if (l.OnCallDetail) l.OnCallDetail(l.context, VRX_DETAIL_SERVICE_DISCOVERY, &e);
            });
            break;
        }
        case VRX_EVENT_BALANCE_RESULT: {
            const auto* e = reinterpret_cast<const VrxBalanceEvent*>(payload);
            ForEachListener([&](VrxCallListener& l) {
                if (l.OnBalanceQueryResult) l.OnBalanceQueryResult(l.context, e->query_id, e);
                if (l.OnCallDetail) l.OnCallDetail(l.context, VRX_DETAIL_BALANCE, e);
            });
            break;
        }
        case VRX_EVENT_RATE_INFO: {
            const auto* e = reinterpret_cast<const VrxRateInfoEvent*>(payload);
            ForEachListener([&](VrxCallListener& l) {
                if (l.OnRateInfo) l.OnRateInfo(l.context, e->call_id, e);
                if (l.OnCallDetail) l.OnCallDetail(l.context, VRX_DETAIL_RATE, e);
            });
            break;
        }
        case VRX_EVENT_DETAIL: {
            std::int32_t code;
            // The first payload word is the detail code and the block follows it, matching the
            // layout that Detail builds.
            std::memcpy(&code, payload, sizeof code);
            const void* block = payload + 1;
            ForEachListener([&](VrxCallListener& l) {
                if (l.OnCallDetail) l.OnCallDetail(l.context, code, block);
            });
            break;
        }
        case VRX_EVENT_SIP_MESSAGE: {
            VrxSipMessageCallback callback;
            {
                // Copied under the lock and called without it, so a concurrent
                // SetSipMessageCallback cannot change the pointer while it is read.
                std::lock_guard guard(m_lock);
                callback = m_sip_callback;
            }
            if (callback) callback(reinterpret_cast<const VrxSipMessageEvent*>(payload));
            break;
        }
        default:
            // Kind 0 is the filler that Reserve writes over the ring's end before wrapping. It has
            // nothing to deliver, and Pop moves past it by its length.
            break;  // filler
    }
}

void EventQueue::IncomingCall(const VrxIncomingCallEvent& event) {
    using E = VrxIncomingCallEvent;
    // Each string field pairs a pointer member's offset within the struct with the text it points
    // to, handed to WriteRecord along with the fixed struct.
    Write(VRX_EVENT_INCOMING_CALL, &event, sizeof event,
          {{offsetof(E, source_address), event.source_address},
           {offsetof(E, caller_id), event.caller_id},
           {offsetof(E, caller_name), event.caller_name},
           {offsetof(E, caller_ip_address), event.caller_ip_address}});
}

void EventQueue::CallStatus(int call_id, int status, int sip_code, const char* reason,
                            int warning_code, const char* warning_host, const char* warning_text) {
    using E = VrxCallStatusEvent;
    E event{call_id, status, sip_code, reason, warning_code, warning_host, warning_text};
    Write(VRX_EVENT_CALL_STATUS, &event, sizeof event,
          {{offsetof(E, reason), reason},
           {offsetof(E, warning_host), warning_host},
           {offsetof(E, warning_text), warning_text}});
}

void EventQueue::MessageSummary(int id, int waiting, int new_messages, int old_messages) {
    VrxMessageSummaryEvent event{id, waiting, new_messages, old_messages};
    Write(VRX_EVENT_MESSAGE_SUMMARY, &event, sizeof event, {});
}

void EventQueue::UcfStatus(int id, int enabled) {
    VrxUcfStatusEvent event{id, enabled};
    Write(VRX_EVENT_UCF_STATUS, &event, sizeof event, {});
}

void EventQueue::EngineNotify(int id, const char* event_name, const char* type, const char* subtype,
                              const char* contents) {
    using E = VrxEngineNotifyEvent;
    E event{id, event_name, type, subtype, contents};
    Write(VRX_EVENT_ENGINE_NOTIFY, &event, sizeof event,
          {{offsetof(E, event), event_name},
           {offsetof(E, mime_type), type},
           {offsetof(E, mime_subtype), subtype},
           {offsetof(E, contents), contents}});
}

void EventQueue::HoldStatus(int call_id, int flags) {
    VrxHoldStatusEvent event{call_id, flags};
    Write(VRX_EVENT_HOLD_STATUS, &event, sizeof event, {});
}

void EventQueue::ServiceDiscovery(bool added, const char* name, const char* description,
                                  const char* address, std::uint16_t port) {
    using E = VrxServiceDiscoveryEvent;
    // Zero-initialised, so the pointer members not set here start as null.
    E event{};
    event.added = added ? 1 : 0;
    event.port = port;
    Write(VRX_EVENT_SERVICE_DISCOVERY, &event, sizeof event,
          {{offsetof(E, name), name},
           {offsetof(E, description), description},
           {offsetof(E, address), address}});
}

void EventQueue::BalanceResult(const VrxBalanceEvent& event) {
    using E = VrxBalanceEvent;
    Write(VRX_EVENT_BALANCE_RESULT, &event, sizeof event,
          {{offsetof(E, currency), event.currency},
           {offsetof(E, display_mask), event.display_mask},
           {offsetof(E, account_status), event.account_status},
           {offsetof(E, account), event.account},
           {offsetof(E, caller_id), event.caller_id},
           {offsetof(E, caller_name), event.caller_name}});
}

void EventQueue::RateInfo(const VrxRateInfoEvent& event) {
    using E = VrxRateInfoEvent;
    // A copy, so the reserved members can be zeroed without writing to the caller's event. The
    // string texts still come from the original's pointers, which the copy shares.
    E copy = event;
    copy.reserved1 = 0;
    std::memset(copy.reserved2, 0, sizeof copy.reserved2);
    Write(VRX_EVENT_RATE_INFO, &copy, sizeof copy,
          {{offsetof(E, plan), event.plan},
           {offsetof(E, currency), event.currency},
           {offsetof(E, display_mask), event.display_mask},
           {offsetof(E, country), event.country}});
}

void EventQueue::Detail(int code, const void* block, std::size_t block_bytes,
                        std::initializer_list<std::size_t> string_offsets) {
    // The fixed part is the 4-byte code followed by the block. A string member at block offset 8
    // therefore sits at offset 12 of the fixed part, hence 4 + offset below.
    std::vector<std::uint8_t> fixed(4 + block_bytes);
    const std::int32_t code32 = code;
    std::memcpy(fixed.data(), &code32, 4);
    if (block_bytes) std::memcpy(fixed.data() + 4, block, block_bytes);
    // Up to nine string fields (the call-detail record has the most).
    StringField fields[9];
    std::size_t count = 0;
    for (std::size_t offset : string_offsets) {
        // Offsets past the ninth are not turned into fields.
        if (count == 9) break;
        const char* text;
        // Reads the pointer member with memcpy, as its offset in the block need not be
        // pointer-aligned.
        std::memcpy(&text, static_cast<const std::uint8_t*>(block) + offset, sizeof text);
        fields[count++] = {4 + offset, text};
    }
    Write(VRX_EVENT_DETAIL, fixed.data(), fixed.size(),
          std::span<const StringField>(fields, count));
}

void EventQueue::SipMessage(const std::uint8_t (&source)[16], const std::uint8_t (&destination)[16],
                            const void* bytes, std::size_t length, int direction) {
    // Without a callback no record is written, so SIP traffic takes no ring space.
    if (!m_sip_callback) return;
    VrxSipMessageEvent event{};
    std::memcpy(event.source_address, source, 16);
    std::memcpy(event.destination_address, destination, 16);
    event.direction = direction;
    static const char kEmpty = 0;
    // A null buffer is replaced by the one zero byte, so the extra part always has a source. The
    // text member's offset tells the writer where that extra part belongs.
    Write(VRX_EVENT_SIP_MESSAGE, &event, sizeof event, std::span<const StringField>(),
          bytes ? bytes : &kEmpty, length, offsetof(VrxSipMessageEvent, text));
}

}  // namespace telvane
