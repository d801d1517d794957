/*
 * Converts the rate of a mono 16-bit stream by one of three means picked in the constructor: a
 * plain copy for equal rates, the half-band filter for an exact factor of two, and a speexdsp
 * resampler otherwise. Process dispatches on whichever was made, and Reset clears the memory of
 * the one in use.
 */
#include "dsp/resampler.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cstring>

namespace voicekit {

void Resampler::Deleter::operator()(SpeexResamplerState_* state) const {
    speex_resampler_destroy(state);
}

Resampler::Resampler(int input_rate, int output_rate, int quality)
    : m_input_rate(input_rate), m_output_rate(output_rate), m_same_rate(input_rate == output_rate) {
    // Unequal rates where either is zero or below leave both filters empty, so Valid is false and
    // Process writes nothing.
    if (m_same_rate || input_rate <= 0 || output_rate <= 0) return;
    if (input_rate == 2 * output_rate || output_rate == 2 * input_rate) {
        m_half_band = std::make_unique<HalfBand>();
        return;
    }
    int error = 0;
    // If this init returns null, Valid is false and Process returns 0.
    m_state.reset(speex_resampler_init(1, static_cast<spx_uint32_t>(input_rate),
                                       static_cast<spx_uint32_t>(output_rate), quality, &error));
}

Resampler::~Resampler() = default;
Resampler::Resampler(Resampler&&) noexcept = default;
Resampler& Resampler::operator=(Resampler&&) noexcept = default;

int Resampler::Process(const std::int16_t* input, int input_count, std::int16_t* output,
                       int output_capacity) {
    if (input_count <= 0 || output_capacity <= 0) return 0;
    if (m_same_rate) {
        const int count = std::min(input_count, output_capacity);
        std::memcpy(output, input, sizeof(std::int16_t) * static_cast<size_t>(count));
        return count;
    }
    if (m_half_band) {
        // The direction follows from which rate is larger: 16000 to 8000 decimates, 8000 to 16000
        // interpolates.
        return m_input_rate > m_output_rate
                   ? m_half_band->Decimate(input, input_count, output, output_capacity)
                   : m_half_band->Interpolate(input, input_count, output, output_capacity);
    }
    if (!m_state) return 0;
    spx_uint32_t in_len = static_cast<spx_uint32_t>(input_count);
    spx_uint32_t out_len = static_cast<spx_uint32_t>(output_capacity);
    // Channel 0. out_len comes back as the number of samples written, which is the answer.
    speex_resampler_process_int(m_state.get(), 0, input, &in_len, output, &out_len);
    return static_cast<int>(out_len);
}

void Resampler::Reset() {
    if (m_state) speex_resampler_reset_mem(m_state.get());
    if (m_half_band) m_half_band->Reset();
}

}  // namespace voicekit
