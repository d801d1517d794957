#include "scramble/packet_scrambler.h"

#include <algorithm>
#include <cstring>

#include "scramble/scramble_key.h"

namespace telvane::scramble {
namespace {

constexpr std::uint8_t kFormPacked = 0x80;
constexpr std::uint8_t kFormLeading80 = 0x40;
constexpr std::uint8_t kFormPlain = 0x00;
constexpr std::uint8_t kFormBits = 0xE0;
constexpr std::uint8_t kTagBits = 0x1F;

// Packs every byte's low 7 bits, most significant first, into `out`. Returns
// the packed length, or 0 when a byte is not text (0 or above 127).
std::size_t PackText(std::span<const std::uint8_t> in, std::uint8_t* out) {
    std::uint32_t bits = 0;
    int held = 0;
    std::size_t length = 0;
    for (const std::uint8_t byte : in) {
        if (byte == 0 || byte > 0x7F) return 0;
        bits = (bits << 7) | byte;
        held += 7;
        if (held >= 8) {
            held -= 8;
            out[length++] = static_cast<std::uint8_t>(bits >> held);
        }
    }
    if (held > 0) out[length++] = static_cast<std::uint8_t>(bits << (8 - held));
    return length;
}

// Emits a 7-bit value for every 7 bits of `in`; a last value of 0 can only be
// pad bits (text holds no byte 0) and is dropped.
std::size_t UnpackText(std::span<const std::uint8_t> in, std::uint8_t* out) {
    std::uint32_t bits = 0;
    int held = 0;
    std::size_t length = 0;
    for (const std::uint8_t byte : in) {
        bits = (bits << 8) | byte;
        held += 8;
        while (held >= 7) {
            held -= 7;
            out[length++] = static_cast<std::uint8_t>((bits >> held) & 0x7F);
        }
    }
    if (length > 0 && out[length - 1] == 0) --length;
    return length;
}

void MixBody(std::span<std::uint8_t> body, const KeyEntry& entry) {
    const std::size_t front = body.size() / 2;
    MixPacketHalves(body.first(front), entry.mask, entry.flip);
    MixPacketHalves(body.subspan(front), entry.mask, entry.flip);
}

std::uint8_t FoldHead(std::span<const std::uint8_t> body) {
    std::uint8_t folded = 0;
    for (const std::uint8_t byte : body.first(std::min<std::size_t>(body.size(), 4)))
        folded ^= byte;
    return folded;
}

}  // namespace

void MixPacketHalves(std::span<std::uint8_t> bytes, std::uint8_t mask, std::uint8_t flip) {
    const std::size_t length = bytes.size();
    for (std::size_t i = 0; i < length / 2; ++i) {
        std::uint8_t& a = bytes[i];
        std::uint8_t& b = bytes[length - 1 - i];
        const std::uint8_t swapped = mask & (a ^ b);
        a ^= swapped ^ flip;
        b ^= swapped ^ flip;
    }
    if (length % 2 == 1) bytes[length / 2] ^= flip;
}

int ScramblePacket(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                   std::uint32_t& counter) {
    const std::size_t n = in.size();
    if (n == 0) return 0;
    const Key& key = BuiltInKey();
    const KeyEntry& entry = key.entries[counter % kKeyEntries];
    ++counter;
    const std::size_t packed_room = 7 * (n / 8) + n % 8 + entry.fillers + 1;
    if (out.size() < packed_room) return kNoRoom;

    std::uint8_t form = kFormPacked;
    std::size_t body = PackText(in, out.data() + 1);
    if (body == 0) {
        form = in[0] == 0x80 ? kFormLeading80 : kFormPlain;
        const auto payload = form == kFormLeading80 ? in.subspan(1) : in;
        if (out.size() < 1 + payload.size() + entry.fillers) return kNoRoom;
        if (!payload.empty()) std::memcpy(out.data() + 1, payload.data(), payload.size());
        body = payload.size();
    }
    if (entry.fillers == 2) out[1 + body++] = key.first_filler;
    if (entry.fillers >= 1) out[1 + body++] = key.filler;

    const auto mixed = out.subspan(1, body);
    MixBody(mixed, entry);
    out[0] = static_cast<std::uint8_t>((form | entry.tag) ^ FoldHead(mixed));
    return static_cast<int>(body + 1);
}

int UnscramblePacket(std::span<const std::uint8_t> in, std::span<std::uint8_t> work,
                     std::span<std::uint8_t> out) {
    if (in.size() < 2) return 0;
    const Key& key = BuiltInKey();
    const auto scrambled = in.subspan(1);
    const std::uint8_t type = in[0] ^ FoldHead(scrambled);
    const std::uint8_t form = type & kFormBits;
    const KeyEntry& entry = key.entries[key.entries[type & kTagBits].inverse];
    if (form != kFormPacked && form != kFormLeading80 && form != kFormPlain) return kMalformed;

    // Where the body is undone: the work buffer, else the output itself
    // (after its first byte for the 0x80 form; packed text cannot be undone
    // in place).
    std::span<std::uint8_t> place = work;
    if (place.empty()) {
        if (form == kFormPacked) return kMalformed;
        place = form == kFormLeading80 ? (out.empty() ? out : out.subspan(1)) : out;
    }
    const std::size_t b = scrambled.size();
    if (b > place.size()) return kNoRoom;
    if (b <= entry.fillers) return kMalformed;
    const std::size_t payload = b - entry.fillers;
    const std::size_t restored = form == kFormPacked      ? payload + payload / 7
                                 : form == kFormLeading80 ? payload + 1
                                                          : payload;
    if (out.size() < restored) return kMalformed;

    std::memcpy(place.data(), scrambled.data(), b);
    MixBody(place.first(b), entry);
    const auto body = place.first(payload);
    switch (form) {
        case kFormPacked:
            return static_cast<int>(UnpackText(body, out.data()));
        case kFormLeading80:
            if (body.data() != out.data() + 1) std::memmove(out.data() + 1, body.data(), payload);
            out[0] = 0x80;
            return static_cast<int>(payload + 1);
        default:
            if (body.data() != out.data()) std::memmove(out.data(), body.data(), payload);
            return static_cast<int>(payload);
    }
}

}  // namespace telvane::scramble
