/*
 * Keeps the 64 call objects in fixed slots and gives each an id with slot + 1 in the low byte and
 * the slot's reuse counter above it, so an old id stops matching once its slot is freed and
 * reused. Find and PublishedChannel both check a whole id against the slot before answering. The
 * timer and work lists hold ids only, and each object's on_timer_list and on_work_list flags
 * mirror its membership. Free takes the object off both lists before clearing the slot, and a
 * separate atomic word per slot lets readers without the engine lock learn a live call's channel.
 */
#include "calls/call_table.h"

#include <algorithm>
#include <climits>

namespace telvane {

// Takes the lowest free slot. The counter is raised before the reset, so 0xFFFF wraps to 0.
// Publishing channel -1 stores the new id with a low half of 0, which marks the call live with no
// channel.
CallObject* CallTable::Allocate() {
    for (int index = 0; index < kSlots; ++index) {
        CallObject& object = m_slots[static_cast<std::size_t>(index)];
        if (object.in_use) continue;
        const std::uint16_t counter = static_cast<std::uint16_t>(object.reuse_counter + 1);
        object = CallObject{};
        object.slot = index;
        object.reuse_counter = counter;
        object.in_use = true;
        object.status = VRX_CALL_STAT_INITIAL;
        ++m_in_use;
        PublishChannel(object, -1);
        return &object;
    }
    return nullptr;
}

CallObject* CallTable::Find(int id) {
    // The slot comes from the low byte, so id 0x0103 gives slot 2. A low byte of 0 wraps to 255
    // through the uint8_t cast and is rejected by the range check.
    const unsigned index = static_cast<std::uint8_t>((id & 0xFF) - 1);
    if (index >= static_cast<unsigned>(kSlots)) return nullptr;
    CallObject& object = m_slots[index];
    // The full id comparison turns away an old id whose slot now holds a newer object with a
    // higher counter.
    if (!object.in_use || object.id() != id) return nullptr;
    return &object;
}

void CallTable::Free(CallObject& object) {
    if (!object.in_use) return;
    // This runs before the reset, while object.id() still yields the id the lists hold.
    StopTimer(object);
    std::erase(m_work_list, object.id());
    const int slot_index = object.slot;
    const std::uint16_t counter = object.reuse_counter;
    object = CallObject{};
    object.slot = slot_index;
    object.reuse_counter = counter;
    --m_in_use;
    // Zero tells PublishedChannel readers that the slot is free.
    m_published[static_cast<std::size_t>(slot_index)].store(0);
}

void CallTable::PublishChannel(const CallObject& object, int channel) {
    // For example, id 0x0103 with channel 4 stores 0x0000010300000005, and channel -1 stores
    // 0x0000010300000000.
    const std::uint64_t key = static_cast<std::uint64_t>(static_cast<std::uint32_t>(object.id()))
                              << 32;
    m_published[static_cast<std::size_t>(object.slot)].store(
        key | static_cast<std::uint32_t>(channel + 1));
}

int CallTable::PublishedChannel(int id) const {
    const unsigned index = static_cast<std::uint8_t>((id & 0xFF) - 1);
    if (index >= static_cast<unsigned>(kSlots)) return kNoSuchCall;
    const std::uint64_t value = m_published[index].load();
    // A different id in the high half means the slot now holds another call or none.
    if (value == 0 || static_cast<std::uint32_t>(value >> 32) != static_cast<std::uint32_t>(id)) {
        return kNoSuchCall;
    }
    return static_cast<int>(static_cast<std::uint32_t>(value)) - 1;
}

void CallTable::ResetAll() {
    // Free skips slots not in use; both lists are then cleared outright.
    for (CallObject& object : m_slots) Free(object);
    m_timer_list.clear();
    m_work_list.clear();
}

void CallTable::StartTimer(CallObject& object, std::int64_t due_ms, TimerPurpose purpose) {
    StopTimer(object);
    object.on_timer_list = true;
    object.timer_due_ms = due_ms;
    object.timer_purpose = purpose;
    // The new entry goes after every entry due at the same time or earlier, so equal due times
    // keep the order they were started in. Ids whose objects are no longer found never stop the
    // search.
    auto position = std::find_if(m_timer_list.begin(), m_timer_list.end(), [&](int id) {
        const CallObject* other = Find(id);
        return other && other->timer_due_ms > due_ms;
    });
    m_timer_list.insert(position, object.id());
}

void CallTable::StopTimer(CallObject& object) {
    if (!object.on_timer_list) return;
    object.on_timer_list = false;
    std::erase(m_timer_list, object.id());
}

std::int64_t CallTable::NextDue() const {
    if (m_timer_list.empty()) return LLONG_MAX;
    const int id = m_timer_list.front();
    return m_slots[static_cast<std::size_t>((id & 0xFF) - 1)].timer_due_ms;
}

std::vector<int> CallTable::TakeDue(std::int64_t now_ms) {
    std::vector<int> due;
    while (!m_timer_list.empty()) {
        CallObject* object = Find(m_timer_list.front());
        // An id whose object is gone is still removed and returned, so callers must Find each id
        // again.
        if (object && object->timer_due_ms > now_ms) break;
        if (object) object->on_timer_list = false;
        due.push_back(m_timer_list.front());
        m_timer_list.erase(m_timer_list.begin());
    }
    return due;
}

void CallTable::AddWork(CallObject& object) {
    if (object.on_work_list) return;
    object.on_work_list = true;
    m_work_list.push_back(object.id());
}

std::vector<int> CallTable::TakeWork() {
    std::vector<int> work;
    // The swap leaves the list empty, so work added while these ids are served waits for the next
    // call.
    work.swap(m_work_list);
    for (int id : work) {
        if (CallObject* object = Find(id)) object->on_work_list = false;
    }
    return work;
}

void CallTable::RememberCall(int id, const std::string& call_id_text) {
    // Once all 8 entries are filled, each new call overwrites the oldest. FindRecentCall returns
    // the lowest index that matches, not the newest.
    m_recent[static_cast<std::size_t>(m_recent_next)] = {id, call_id_text};
    m_recent_next = (m_recent_next + 1) % kRecentCalls;
}

int CallTable::FindRecentCall(const std::string& call_id_text) const {
    for (const Recent& entry : m_recent) {
        // An id of 0 marks an unused entry.
        if (entry.id != 0 && entry.call_id_text == call_id_text) return entry.id;
    }
    return 0;
}

}  // namespace telvane
