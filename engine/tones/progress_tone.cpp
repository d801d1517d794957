#include "tones/progress_tone.h"

#include <algorithm>
#include <cstring>

#include "tones/sine_tables.h"

namespace telvane::tones {

void ProgressTone::Load(std::string_view text, std::string_view default_text) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_spec = LoadTone(text, default_text, m_spec.mode);
    m_position = 0;
    m_elapsed = 0;
}

int ProgressTone::Read(void* buffer, int length) {
    if (length <= 0) return 0;
    std::lock_guard<std::mutex> lock(m_lock);
    auto* out = static_cast<std::int16_t*>(buffer);
    std::uint32_t left = static_cast<std::uint32_t>(length) / 2;
    const std::vector<std::uint32_t>& cadence = m_spec.cadence_samples;
    while (left > 0) {
        std::uint32_t chunk = left;
        bool silent = false;
        if (!cadence.empty()) {
            if (m_elapsed >= cadence[m_position]) {
                m_position = (m_position + 1) % cadence.size();
                m_elapsed = 0;
                continue;
            }
            chunk = std::min(left, cadence[m_position] - m_elapsed);
            m_elapsed += chunk;
            silent = m_position % 2 != 0;
        }
        if (silent) {
            std::memset(out, 0, chunk * sizeof(std::int16_t));
        } else {
            Generate(out, chunk);
        }
        out += chunk;
        left -= chunk;
    }
    if (length % 2 != 0) static_cast<unsigned char*>(buffer)[length - 1] = 0;
    return length;
}

void ProgressTone::Generate(std::int16_t* out, std::uint32_t count) {
    const auto& sine = ProgressSine();
    for (std::uint32_t i = 0; i < count; ++i) {
        m_phase1 += m_spec.increment1;
        const int s1 = sine[(m_phase1 >> 8) & 511];
        m_phase2 += m_spec.increment2;
        const int s2 = sine[(m_phase2 >> 8) & 511];
        int sample = s1;
        if (m_spec.mode == ToneMode::kSum) {
            sample = (s1 + s2) >> 1;
        } else if (m_spec.mode == ToneMode::kProduct) {
            sample = (s1 * s2) >> 14;
        }
        out[i] = static_cast<std::int16_t>(sample);
    }
}

}  // namespace telvane::tones
