#include "tones/sine_tables.h"

#include <cmath>

namespace telvane::tones {
namespace {

template <std::size_t N>
std::array<std::int16_t, N> Table(double amplitude, double step) {
    std::array<std::int16_t, N> table{};
    for (std::size_t i = 0; i < N; ++i) {
        table[i] = static_cast<std::int16_t>(amplitude * std::sin(static_cast<double>(i) * step));
    }
    return table;
}

// Built when the library loads, before any audio thread can read them.
const std::array<std::int16_t, 512> kProgressSine = Table<512>(16384.0, 0.0122718359375);
const std::array<std::int16_t, 128> kTouchSine = Table<128>(8192.0, 0.04908734375);

}  // namespace

const std::array<std::int16_t, 512>& ProgressSine() {
    return kProgressSine;
}
const std::array<std::int16_t, 128>& TouchSine() {
    return kTouchSine;
}

}  // namespace telvane::tones
