/*
 * Keeps listener pointers in a fixed array where the first m_count slots are in use and the rest
 * are null. Add refuses null and duplicates; Remove takes out every match.
 */
#include "events/listener_table.h"

namespace telvane {

int ListenerTable::Add(VrxCallListener* listener) {
    // Delivery calls through every entry.
    if (!listener) return VRX_FAILED;
    for (int i = 0; i < m_count; ++i) {
        if (m_entries[i] == listener) return VRX_SUCCESS;
    }
    if (m_count >= kCapacity) return VRX_ERR_TOO_MANY_LISTENERS;
    m_entries[m_count++] = listener;
    return VRX_SUCCESS;
}

int ListenerTable::Remove(VrxCallListener* listener) {
    bool found = false;
    // i is not advanced after a swap, so the entry just moved in is tested too.
    for (int i = 0; i < m_count;) {
        if (m_entries[i] == listener) {
            m_entries[i] = m_entries[m_count - 1];
            m_entries[--m_count] = nullptr;
            found = true;
        } else {
            ++i;
        }
    }
    return found ? VRX_SUCCESS : VRX_EER_LISTENER_NOT_FOUND;
}

}  // namespace telvane
