/*
 * Converts between 16-bit linear samples and 8-bit G.711 codes in both laws. Encoding computes
 * each code from a segment and a mantissa. Decoding reads 256-entry tables filled at compile time
 * from the decode formulas, so the single and batch forms both cost one lookup per code.
 */
#include "dsp/g711.h"

#include <array>

namespace voicekit::g711 {

namespace {

constexpr int kUlawBias = 0x84;
constexpr int kUlawClip = 32635;

// Position of the highest set bit of a 15-bit magnitude above bit 7 (0-7):
// the segment number both laws use.
int Segment(int magnitude) {
    // Counts the shifts of magnitude >> 8 until it empties, capped at 7: 1132 gives 4, then 2, 1
    // and 0, so the segment is 3.
    int segment = 0;
    for (int value = magnitude >> 8; value != 0 && segment < 7; value >>= 1) ++segment;
    return segment;
}

constexpr std::int16_t UlawDecode(std::uint8_t code) {
    const int inverted = ~code & 0xFF;
    const int exponent = (inverted >> 4) & 0x07;
    const int mantissa = inverted & 0x0F;
    const int magnitude = (((mantissa << 3) + kUlawBias) << exponent) - kUlawBias;
    return static_cast<std::int16_t>((inverted & 0x80) ? -magnitude : magnitude);
}

constexpr std::int16_t AlawDecode(std::uint8_t code) {
    const int value = code ^ 0x55;
    const int exponent = (value >> 4) & 0x07;
    const int mantissa = value & 0x0F;
    int magnitude = (mantissa << 4) + 8;
    if (exponent != 0) magnitude = (magnitude + 0x100) << (exponent - 1);
    return static_cast<std::int16_t>((value & 0x80) ? magnitude : -magnitude);
}

template <std::int16_t (*Decode)(std::uint8_t)>
constexpr std::array<std::int16_t, 256> MakeTable() {
    std::array<std::int16_t, 256> table{};
    for (int code = 0; code < 256; ++code) table[code] = Decode(static_cast<std::uint8_t>(code));
    return table;
}

constexpr auto kUlawTable = MakeTable<UlawDecode>();
constexpr auto kAlawTable = MakeTable<AlawDecode>();

}  // namespace

std::uint8_t LinearToUlaw(std::int16_t sample) {
    int value = sample;
    const int sign = value < 0 ? 0x80 : 0x00;
    if (value < 0) value = -value;
    if (value > kUlawClip) value = kUlawClip;
    // Clipping at 32635 first keeps value plus the 132 bias within 15 bits. For example, 1000
    // becomes 1132, which has segment 3 and mantissa (1132 >> 6) & 15 = 1. Its inverted code is
    // 0xCE, which decodes back to 988.
    value += kUlawBias;
    const int exponent = Segment(value);
    const int mantissa = (value >> (exponent + 3)) & 0x0F;
    return static_cast<std::uint8_t>(~(sign | (exponent << 4) | mantissa));
}

std::int16_t UlawToLinear(std::uint8_t code) {
    return kUlawTable[code];
}

std::uint8_t LinearToAlaw(std::int16_t sample) {
    int value = sample;
    int sign = 0x80;
    if (value < 0) {
        sign = 0x00;
        // A negative sample is reduced by one after negation, so -1 codes like 0 and -32768 fits
        // as 32767; its sign bit is left clear.
        value = -value - 1;
    }
    if (value > 32767) value = 32767;
    const int exponent = Segment(value);
    const int mantissa = exponent == 0 ? (value >> 4) & 0x0F : (value >> (exponent + 3)) & 0x0F;
    // XOR with 0x55 flips alternate bits. For example, 1000 has segment 2 and mantissa 15, which
    // gives 0xAF and the code 0xFA; that code decodes to 1008.
    return static_cast<std::uint8_t>((sign | (exponent << 4) | mantissa) ^ 0x55);
}

std::int16_t AlawToLinear(std::uint8_t code) {
    return kAlawTable[code];
}

void EncodeUlaw(const std::int16_t* samples, std::size_t count, std::uint8_t* out) {
    for (std::size_t i = 0; i < count; ++i) out[i] = LinearToUlaw(samples[i]);
}
void DecodeUlaw(const std::uint8_t* codes, std::size_t count, std::int16_t* out) {
    for (std::size_t i = 0; i < count; ++i) out[i] = kUlawTable[codes[i]];
}
void EncodeAlaw(const std::int16_t* samples, std::size_t count, std::uint8_t* out) {
    for (std::size_t i = 0; i < count; ++i) out[i] = LinearToAlaw(samples[i]);
}
void DecodeAlaw(const std::uint8_t* codes, std::size_t count, std::int16_t* out) {
    for (std::size_t i = 0; i < count; ++i) out[i] = kAlawTable[codes[i]];
}

}  // namespace voicekit::g711
