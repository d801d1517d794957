#pragma once
// Turns a datagram into a scrambled one of nearly the same size and back,
// with the built-in key (scramble/scramble_key.h) and no key exchange. Each
// datagram names the key entry it used, so the receiver keeps no state and a
// lost or reordered datagram disturbs nothing. Text datagrams (every byte in
// 1-127, as SIP is) travel packed 8 characters to 7 bytes.
//
// Scrambled datagram: byte 0 is (form bits | entry tag) XOR the next up to
// four bytes; the rest is the payload in its form plus the entry's fillers,
// each half mixed by MixPacketHalves. Form bits: 0x80 packed text, 0x40 the
// datagram without its first byte (which was 0x80, as in RTP and RTCP), 0x00
// the datagram unchanged.
//
// No shared state beyond the counter a caller passes; no allocation.

#include <cstdint>
#include <span>

namespace telvane::scramble {

inline constexpr int kNoRoom = -1;
inline constexpr int kMalformed = -3;

// Scrambles `in` into `out` with entry (counter mod 32) and advances the
// counter, even when the call then fails. Returns the scrambled length, 0 for
// empty input (the counter stays), kNoRoom when `out` is too small.
int ScramblePacket(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                   std::uint32_t& counter);

// Restores a scrambled datagram into `out`. `work` (may be empty) holds the
// body while it is undone; packed text needs it. Returns the restored length;
// 0 for input shorter than 2 bytes; kNoRoom when the body does not fit the
// work buffer or `out`; kMalformed when the datagram cannot be a scrambled one
// (bad form bits, nothing left after the fillers, packed text without a work
// buffer, or the restored data would not fit `out`). Every length is checked
// before anything is written to `out`: on a failure `out` is untouched.
int UnscramblePacket(std::span<const std::uint8_t> in, std::span<std::uint8_t> work,
                     std::span<std::uint8_t> out);

// Exchanges the bits of `mask` between each byte and its mirror from the end
// and XORs every byte with `flip`. Its own inverse.
void MixPacketHalves(std::span<std::uint8_t> bytes, std::uint8_t mask, std::uint8_t flip);

}  // namespace telvane::scramble
