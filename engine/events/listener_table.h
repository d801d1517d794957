#pragma once

#include <array>

#include "telvane/telvane.h"

namespace telvane {

// Up to eight listeners in the order they were added; a removal moves the
// last entry into the freed place. Guarded by the engine lock.
class ListenerTable {
  public:
    static constexpr int kCapacity = 8;

    // 0 when added or already present; VRX_ERR_TOO_MANY_LISTENERS when full;
    // VRX_FAILED for a null listener.
    int Add(VrxCallListener* listener);
    // 0 when at least one entry was removed; VRX_EER_LISTENER_NOT_FOUND when none
    // matched.
    int Remove(VrxCallListener* listener);

    int size() const { return m_count; }
    VrxCallListener* at(int index) const { return index < m_count ? m_entries[index] : nullptr; }

  private:
    std::array<VrxCallListener*, kCapacity> m_entries{};
    int m_count = 0;
};

}  // namespace telvane
