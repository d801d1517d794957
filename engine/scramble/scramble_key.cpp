#include "scramble/scramble_key.h"

namespace telvane::scramble {
namespace {

constexpr Key kKey =
#include TELVANE_SCRAMBLE_KEY
    ;

// A table that breaks these rules cannot be undone at the far end.
constexpr bool Consistent(const Key& key) {
    std::array<bool, kKeyEntries> seen{};
    for (int k = 0; k < kKeyEntries; ++k) {
        const KeyEntry& entry = key.entries[k];
        if (entry.tag >= kKeyEntries || seen[entry.tag] || entry.fillers > 2) return false;
        seen[entry.tag] = true;
        if (key.entries[entry.tag].inverse != k) return false;
    }
    return true;
}
static_assert(Consistent(kKey),
              "scrambler key: tags must be a permutation of 0-31, inverse must map each tag "
              "back to its entry, filler counts must be 0, 1 or 2");

}  // namespace

const Key& BuiltInKey() {
    return kKey;
}

}  // namespace telvane::scramble
