#include "tones/tone_text.h"

#include <cctype>

namespace telvane::tones {
namespace {

constexpr int kMaxFrequencyHz = 10000;
constexpr std::uint32_t kSamplesPerHundredth = 160;

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// A run of digits below 10000 at `at`; moves `at` past it.
std::optional<std::uint32_t> Frequency(std::string_view text, std::size_t& at) {
    if (at >= text.size() || !IsDigit(text[at])) return std::nullopt;
    int hz = 0;
    while (at < text.size() && IsDigit(text[at])) {
        hz = hz * 10 + (text[at] - '0');
        if (hz >= kMaxFrequencyHz) return std::nullopt;
        ++at;
    }
    return static_cast<std::uint32_t>(hz * 8.192);
}

// "d[.d[d]]" in hundredths of a second.
std::optional<int> Duration(std::string_view text, std::size_t& at) {
    if (at >= text.size() || !IsDigit(text[at])) return std::nullopt;
    int hundredths = (text[at++] - '0') * 100;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (at >= text.size() || !IsDigit(text[at])) return std::nullopt;
        hundredths += (text[at++] - '0') * 10;
        if (at < text.size() && IsDigit(text[at])) hundredths += text[at++] - '0';
    }
    return hundredths;
}

std::optional<std::vector<std::uint32_t>> Cadence(std::string_view text, std::size_t at) {
    std::vector<std::uint32_t> cadence;
    std::uint32_t total = 0;
    while (at < text.size()) {
        const std::optional<int> hundredths = Duration(text, at);
        if (!hundredths || cadence.size() == kMaxCadenceEntries) return std::nullopt;
        cadence.push_back(static_cast<std::uint32_t>(*hundredths) * kSamplesPerHundredth);
        total += cadence.back();
        if (at == text.size()) break;
        if (text[at] != ';') return std::nullopt;
        ++at;
    }
    if (cadence.size() % 2 != 0) return std::nullopt;
    // A cadence of nothing but zero lengths would never yield a sample.
    if (!cadence.empty() && total == 0) return std::nullopt;
    return cadence;
}

}  // namespace

std::optional<ToneSpec> ParseToneText(std::string_view text, ToneMode previous_mode) {
    ToneSpec spec;
    spec.mode = previous_mode;
    std::size_t at = 0;
    const std::optional<std::uint32_t> first = Frequency(text, at);
    if (!first) return std::nullopt;
    spec.increment1 = *first;
    if (at == text.size() || text[at] == ';') {
        spec.mode = ToneMode::kSingle;
        return spec;
    }
    if (text[at] == '+') {
        spec.mode = ToneMode::kSum;
    } else if (text[at] == 'x') {
        spec.mode = ToneMode::kProduct;
    } else if (spec.mode == ToneMode::kSingle) {
        return spec;
    }
    ++at;
    const std::optional<std::uint32_t> second = Frequency(text, at);
    if (!second) return std::nullopt;
    spec.increment2 = *second;
    if (at == text.size()) return spec;
    if (text[at] != ';') return std::nullopt;
    std::optional<std::vector<std::uint32_t>> cadence = Cadence(text, at + 1);
    if (!cadence) return std::nullopt;
    spec.cadence_samples = std::move(*cadence);
    return spec;
}

ToneSpec LoadTone(std::string_view text, std::string_view default_text, ToneMode previous_mode) {
    if (std::optional<ToneSpec> spec = ParseToneText(text, previous_mode)) return *spec;
    if (std::optional<ToneSpec> spec = ParseToneText(default_text, previous_mode)) return *spec;
    return ToneSpec{};
}

}  // namespace telvane::tones
