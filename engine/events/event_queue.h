#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "base/engine_lock.h"
#include "events/event_ring.h"
#include "events/listener_table.h"
#include "events/record_writer.h"
#include "telvane/telvane.h"

namespace telvane {

// What delivery needs from the engine for an incoming call: clearing the
// call's taken flag before the listeners run, and rejecting it with 503 when
// no listener took it. Both run under the engine lock.
class IncomingCallHooks {
  public:
    virtual ~IncomingCallHooks() = default;
    virtual void ClearTaken(int call_id) = 0;
    virtual void RejectIfUntaken(int call_id) = 0;
};

// The event ring with its writers, the listener table, the callbacks and
// ProcessEvents. Writers are called with the engine lock held.
class EventQueue {
  public:
    EventQueue(EngineLock& lock, IncomingCallHooks& hooks);

    // Init: a fresh ring, indices and re-entry flag reset, notify stored.
    void Open(VrxNotifyCallback notify);
    // Terminate: the ring goes; queued records are never delivered.
    void Close();
    bool open() const { return m_ring.allocated(); }

    int AddListener(VrxCallListener* listener);
    // Once this returns the host may free the listener: a call of it running
    // on another thread has ended. Inside a delivery or another engine
    // callback (the lock held) it does not wait: that would wait for itself.
    int RemoveListener(VrxCallListener* listener);
    int SetEventCallback(VrxEventCallback callback);
    int SetSipMessageCallback(VrxSipMessageCallback callback);
    bool sip_message_callback_set() const { return m_sip_callback != nullptr; }

    int ProcessEvents();

    // Writers, one per kind.
    void IncomingCall(const VrxIncomingCallEvent& event);
    void CallStatus(int call_id, int status, int sip_code, const char* reason, int warning_code,
                    const char* warning_host, const char* warning_text);
    void MessageSummary(int id, int waiting, int new_messages, int old_messages);
    void UcfStatus(int id, int enabled);
    void EngineNotify(int id, const char* event, const char* type, const char* subtype,
                      const char* contents);
    void HoldStatus(int call_id, int flags);
    void ServiceDiscovery(bool added, const char* name, const char* description,
                          const char* address, std::uint16_t port);
    void BalanceResult(const VrxBalanceEvent& event);
    void RateInfo(const VrxRateInfoEvent& event);
    // Kind 10: code, block and the offsets of the block's string fields in
    // the order their texts are copied.
    void Detail(int code, const void* block, std::size_t block_bytes,
                std::initializer_list<std::size_t> string_offsets);
    void SipMessage(const std::uint8_t (&source)[16], const std::uint8_t (&destination)[16],
                    const void* bytes, std::size_t length, int direction);

    std::uint64_t dropped() const { return m_dropped.load(std::memory_order_relaxed); }
    EventRing& ring() { return m_ring; }

  private:
    void Write(std::uint16_t kind, const void* fixed, std::size_t fixed_bytes,
               std::span<const StringField> strings, const void* extra = nullptr,
               std::size_t extra_bytes = 0, std::size_t extra_field = SIZE_MAX);
    void Write(std::uint16_t kind, const void* fixed, std::size_t fixed_bytes,
               std::initializer_list<StringField> strings) {
        Write(kind, fixed, fixed_bytes,
              std::span<const StringField>(strings.begin(), strings.size()));
    }
    void AfterWrite();
    void Deliver(const std::uint32_t* record);
    template <typename Call>
    void ForEachListener(Call&& call);
    bool Running(const VrxCallListener* listener) const;
    bool DeliveringOnThisThread() const;

    EngineLock& m_lock;
    IncomingCallHooks& m_hooks;
    EventRing m_ring;
    ListenerTable m_listeners;
    VrxNotifyCallback m_notify = nullptr;
    VrxSipMessageCallback m_sip_callback = nullptr;
    bool m_delivering = false;
    // The listeners being called now with the lock released, each with the
    // thread that calls it; RemoveListener waits on m_delivery_ended.
    struct RunningCall {
        const VrxCallListener* listener;
        std::thread::id thread;
    };
    std::vector<RunningCall> m_running;
    std::condition_variable_any m_delivery_ended;
    std::uint64_t m_generation = 0;
    std::atomic<std::uint64_t> m_dropped{0};

    // The engine's own listener behind SetEventCallback.
    VrxCallListener m_callback_listener{};
    std::atomic<VrxEventCallback> m_event_callback{nullptr};
};

}  // namespace telvane
