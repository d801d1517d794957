/*
 * Declares G.711 companding of 16-bit samples to one byte each and back, in both μ-law and A-law.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace voicekit::g711 {

// ITU-T G.711 companding of 16-bit linear samples, both laws.
std::uint8_t LinearToUlaw(std::int16_t sample);
std::int16_t UlawToLinear(std::uint8_t code);
std::uint8_t LinearToAlaw(std::int16_t sample);
std::int16_t AlawToLinear(std::uint8_t code);

// The batch forms convert count values, and out must have room for count entries.
void EncodeUlaw(const std::int16_t* samples, std::size_t count, std::uint8_t* out);
void DecodeUlaw(const std::uint8_t* codes, std::size_t count, std::int16_t* out);
void EncodeAlaw(const std::int16_t* samples, std::size_t count, std::uint8_t* out);
void DecodeAlaw(const std::uint8_t* codes, std::size_t count, std::int16_t* out);

}  // namespace voicekit::g711
