#pragma once
// The scrambler's key material: a table of 32 entries and two filler byte
// values that both ends of a scrambled link share. The values come from one
// file chosen at build time (TELVANE_SCRAMBLE_KEY, by default
// scramble/default_key.inc); nothing else in the tree writes them.

#include <array>
#include <cstdint>

namespace telvane::scramble {

struct KeyEntry {
    std::uint8_t tag;      // 0-31, written into a datagram's type byte
    std::uint8_t inverse;  // indexed by tag value: the entry carrying that tag
    std::uint8_t mask;     // the bits that mixing exchanges between mirrored bytes
    std::uint8_t flip;     // XORed into every mixed byte
    std::uint8_t fillers;  // 0, 1 or 2 filler bytes appended before mixing
};

inline constexpr int kKeyEntries = 32;

struct Key {
    std::array<KeyEntry, kKeyEntries> entries;
    std::uint8_t filler;        // a single filler, and the second of two
    std::uint8_t first_filler;  // the first of two fillers
};

// The key this build was made with.
const Key& BuiltInKey();

}  // namespace telvane::scramble
