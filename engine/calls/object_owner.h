#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "calls/call_object.h"

namespace telvane {

class EngineLock;
class Parameters;
class CallTable;
class EventQueue;
class VoiceKit;
struct CodecLists;
struct CallObject;

// One local SIP port the engine serves.
struct TransportEntry {
    std::uint16_t port = 0;  // bound
    std::uint16_t configured_min = 0;
};
inline constexpr std::size_t kMaxTransports = 32;

// The engine object as the parts below it see it: the owner of the objects,
// their table, the parameters and the event queue. Requests, call sessions
// and the service handlers reach up only through this. Everything here is
// called with the engine lock held.
class ObjectOwner {
  public:
    virtual EngineLock& lock() = 0;
    virtual Parameters& params() = 0;
    virtual CallTable& calls() = 0;
    virtual EventQueue& events() = 0;
    virtual const CodecLists& codecs() const = 0;
    virtual VoiceKit* kit() = 0;
    virtual const std::vector<TransportEntry>& transports() const = 0;
    // Whether the engine's SIP runs over a stream (TCP) rather than UDP.
    virtual bool stream_transport() const = 0;

    // Status change of an object, with its event while events are on.
    virtual void SetStatus(CallObject& object, int status) = 0;
    // Reports VRX_CALL_STAT_ENDED with the object's last response and frees it.
    virtual void EndAndFree(CallObject& object) = 0;
    // Puts the object on the timer list for a retry after its back-off and
    // doubles the back-off, never beyond VRX_PARAM_BACK_OFF_LARGEST_MS.
    virtual void BackOff(CallObject& object) = 0;
    // Puts the object on the timer list to wait for a cancelled INVITE's end
    // for `wait_ms` at most.
    virtual void AwaitCancelled(CallObject& object, std::int64_t wait_ms) = 0;
    // The transport table entry for a wanted local SIP port (0: the main
    // one): an entry that has the port, else a new one on the first port
    // from there that binds, unless the table is full or the port found is
    // above the range's maximum. Wakes the engine thread for a new one.
    virtual int ChooseLocalPort(int wanted_port) = 0;
    // Sets the call's microphone mute: its wish, but closed before the call
    // is answered unless the microphone is to follow the wish throughout.
    virtual int ApplyMicrophone(CallObject& object) = 0;
    // Puts the object on the timer list, due `delay_ms` from now.
    virtual void StartTimer(CallObject& object, std::int64_t delay_ms, TimerPurpose purpose) = 0;
    // Runs the object's deferred work on the engine thread soon.
    virtual void ScheduleWork(CallObject& object) = 0;

  protected:
    ~ObjectOwner() = default;
};

}  // namespace telvane
