#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace telvane::tones {

enum class ToneMode : int { kSingle = 0, kSum = 1, kProduct = -1 };

// A call-progress tone: one or two frequencies as phase increments and a
// cadence of up to 12 durations in samples at 16 kHz (even positions sound,
// odd ones are silent; none: continuous).
struct ToneSpec {
    ToneMode mode = ToneMode::kSingle;
    std::uint32_t increment1 = 0;
    std::uint32_t increment2 = 0;
    std::vector<std::uint32_t> cadence_samples;
};

constexpr std::size_t kMaxCadenceEntries = 12;

// Reads "<Hz>[(+|x)<Hz>][;<s>[.<d>[<d>]];...]", e.g. "440+480;2;4". A
// separator other than "+", "x" or ";" after the first frequency keeps
// `previous_mode`: with a single tone before, the text ends there; with a
// pair, that kind of pair follows. No result when the text is malformed.
std::optional<ToneSpec> ParseToneText(std::string_view text, ToneMode previous_mode);

// ParseToneText, falling back to the default text when the text is malformed
// (and to silence should the default be malformed too).
ToneSpec LoadTone(std::string_view text, std::string_view default_text, ToneMode previous_mode);

}  // namespace telvane::tones
