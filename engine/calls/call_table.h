#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "calls/call_object.h"

namespace telvane {

// The 64 object slots, their ids, the timer and deferred-work lists and the
// table of recent outgoing calls. Guarded by the engine lock.
class CallTable {
  public:
    static constexpr int kSlots = 64;
    static constexpr int kRecentCalls = 8;

    // Gives the first free slot a fresh object; nullptr when all are in use.
    CallObject* Allocate();
    // The live object of this id, or nullptr (unknown, freed or reused slot).
    CallObject* Find(int id);
    // Releases the slot: strings, flags and list entries go; the reuse
    // counter stays.
    void Free(CallObject& object);
    // Marks every slot free (Init), counters kept.
    void ResetAll();

    // The count of live objects; read without the engine lock by Terminate
    // while it waits for them to end.
    int in_use() const { return m_in_use.load(); }

    // A view for level queries that run without the engine lock: which live
    // call has which voice channel. Published under the lock, read anywhere.
    static constexpr int kNoSuchCall = -2;
    void PublishChannel(const CallObject& object, int channel);
    // The voice channel of the live call `id`; -1 when it has none,
    // kNoSuchCall when no live call has that id.
    int PublishedChannel(int id) const;
    CallObject& slot(int index) { return m_slots[static_cast<std::size_t>(index)]; }

    // Timer list, ordered by due time.
    void StartTimer(CallObject& object, std::int64_t due_ms, TimerPurpose purpose);
    void StopTimer(CallObject& object);
    // The earliest due time, or INT64_MAX with an empty list.
    std::int64_t NextDue() const;
    // Takes every object whose due time has passed off the list, earliest first.
    std::vector<int> TakeDue(std::int64_t now_ms);

    // Deferred work (hold and transfer steps), served by the engine thread.
    void AddWork(CallObject& object);
    std::vector<int> TakeWork();

    // Recent outgoing calls {id, Call-ID}, filled round robin.
    void RememberCall(int id, const std::string& call_id_text);
    int FindRecentCall(const std::string& call_id_text) const;

  private:
    std::array<CallObject, kSlots> m_slots{};
    // Per slot: the live call's id in the high half, its channel + 1 in the
    // low half; 0 for a free slot.
    std::array<std::atomic<std::uint64_t>, kSlots> m_published{};
    std::atomic<int> m_in_use{0};
    std::vector<int> m_timer_list;  // ids, earliest first
    std::vector<int> m_work_list;
    struct Recent {
        int id = 0;
        std::string call_id_text;
    };
    std::array<Recent, kRecentCalls> m_recent{};
    int m_recent_next = 0;
};

}  // namespace telvane
