/*
 * Encodes one block of 8 kHz PCM per Encode call into a packed frame. The block is high-passed and
 * analysed into LSF sets, which are quantised and interpolated into per-sub-block synthesis and
 * weighting predictors and used to produce the residual. A start state is quantised and the
 * samples beside it in its block are coded. Codebook searches then run forward to the frame's end
 * and backward, in reversed time, to its start, each against the residual decoded so far. Between
 * calls the encoder keeps the high-pass state, a lookback of filtered samples, both previous LSF
 * sets and the synthesis state.
 */
#include "dsp/ilbc/encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "dsp/ilbc/bit_packer.h"
#include "dsp/ilbc/codebook.h"
#include "dsp/ilbc/lpc.h"
#include "dsp/ilbc/lsf_quantiser.h"
#include "dsp/ilbc/start_state.h"

namespace voicekit::ilbc {

namespace {

constexpr float kSynthesisChirp = 0.9025f;
constexpr float kWeightingChirp = 0.4222f;
constexpr double kHighPassHz = 65.0;
constexpr int kWindow = 240;
// The asymmetric window rises over this many samples and falls over the rest,
// so that it weighs the end of the frame.
constexpr int kWindowRise = 200;

// Both windows are built once, on first use. The symmetric one is a sin² rise and fall over
// kWindow. The asymmetric one is a sin² rise over kWindowRise followed by a quarter-cosine fall
// over the remaining 40 samples.
struct Windows {
    float symmetric[kWindow];
    float asymmetric[kWindow];
    Windows() {
        for (int n = 0; n < kWindow; ++n) {
            const double s = std::sin(std::numbers::pi * (n + 0.5) / kWindow);
            symmetric[n] = static_cast<float>(s * s);
            if (n < kWindowRise) {
                const double r = std::sin(std::numbers::pi * (n + 0.5) / (2.0 * kWindowRise));
                asymmetric[n] = static_cast<float>(r * r);
            } else {
                asymmetric[n] = static_cast<float>(std::cos(
                    std::numbers::pi * (n - kWindowRise + 0.5) / (2.0 * (kWindow - kWindowRise))));
            }
        }
    }
};

const Windows& AnalysisWindows() {
    static const Windows windows;
    return windows;
}

}  // namespace

// Both LSF memories start at the mean, so the first frame interpolates from it.
Encoder::Encoder(int frame_ms) : m_mode(frame_ms == 20 ? kMode20 : kMode30) {
    std::copy(kLsfMean, kLsfMean + kOrder, m_lsf_previous);
    std::copy(kLsfMean, kLsfMean + kOrder, m_lsf_quantised_previous);
    // Second-order Butterworth high-pass: removes hum and DC before analysis.
    const double w = 2.0 * std::numbers::pi * kHighPassHz / 8000.0;
    // A Q of 1/√2 gives alpha = sin(w) / √2; every coefficient is divided by a0, so m_hp_a[0] is
    // 1.
    const double alpha = std::sin(w) / std::numbers::sqrt2;
    const double a0 = 1.0 + alpha;
    const double c = std::cos(w);
    m_hp_b[0] = static_cast<float>((1.0 + c) / 2.0 / a0);
    m_hp_b[1] = static_cast<float>(-(1.0 + c) / a0);
    m_hp_b[2] = m_hp_b[0];
    m_hp_a[0] = 1.0f;
    m_hp_a[1] = static_cast<float>(-2.0 * c / a0);
    m_hp_a[2] = static_cast<float>((1.0 - alpha) / a0);
}

void Encoder::HighPass(const std::int16_t* pcm, float* out) {
    // Transposed direct form II.
    for (int n = 0; n < m_mode.block; ++n) {
        const float in = pcm[n];
        const float y = m_hp_b[0] * in + m_hp_state[0];
        m_hp_state[0] = m_hp_b[1] * in - m_hp_a[1] * y + m_hp_state[1];
        m_hp_state[1] = m_hp_b[2] * in - m_hp_a[2] * y;
        out[n] = y;
    }
}

void Encoder::AnalyseFrame(const float* x, float* unquantised, float* quantised, int* lsf_indexes) {
    float buffer[kLookback + kMaxBlock];
    std::copy(m_history, m_history + kLookback, buffer);
    std::copy(x, x + m_mode.block, buffer + kLookback);
    const Windows& windows = AnalysisWindows();
    for (int set = 0; set < m_mode.lsf_sets; ++set) {
        // One set for 20 ms, weighing its end; for 30 ms the first set is
        // centred near the second sub-block, the second weighs the end.
        const bool last = set == m_mode.lsf_sets - 1;
        // The last set takes the final kWindow samples of lookback plus block; an earlier set
        // starts at the buffer's first sample.
        const float* from = last ? buffer + kLookback + m_mode.block - kWindow : buffer;
        float a[kOrder + 1], expanded[kOrder + 1];
        AnalyseBlock(from, last ? windows.asymmetric : windows.symmetric, kWindow, a);
        ExpandBandwidth(a, kSynthesisChirp, expanded);
        float* lsf = unquantised + set * kOrder;
        // If the roots are not all found or are out of order, the first set falls back to the
        // previous frame's LSFs, and a second set falls back to this frame's first set.
        if (!PredictorToLsf(expanded, lsf)) {
            const float* keep = set == 0 ? m_lsf_previous : unquantised;
            std::copy(keep, keep + kOrder, lsf);
        }
        QuantiseLsf(lsf, lsf_indexes + set * kLsfSplits, quantised + set * kOrder);
    }
    // The last kLookback samples become the lookback for the next frame.
    std::copy(buffer + m_mode.block, buffer + m_mode.block + kLookback, m_history);
}

void Encoder::Encode(const std::int16_t* pcm, std::uint8_t* out) {
    const Mode& mode = m_mode;
    const int block = mode.block;
    float input[kOrder + kMaxBlock];
    // m_history still holds the previous block's filtered tail here, because AnalyseFrame
    // overwrites it below. Its last kOrder samples give the first sub-block's analysis filter its
    // history.
    std::copy(m_history + kLookback - kOrder, m_history + kLookback, input);
    float* x = input + kOrder;
    HighPass(pcm, x);

    FrameParameters frame{};
    float unquantised[2 * kOrder], quantised[2 * kOrder];
    AnalyseFrame(x, unquantised, quantised, frame.lsf);

    float synthesis[kMaxSubframes][kOrder + 1], weighting[kMaxSubframes][kOrder + 1];
    // Synthesis uses the quantised LSFs, as the decoder has them; weighting uses the unquantised
    // ones.
    InterpolatePredictors(mode, m_lsf_quantised_previous, quantised, synthesis);
    InterpolatePredictors(mode, m_lsf_previous, unquantised, weighting);
    for (int s = 0; s < mode.subframes; ++s)
        ExpandBandwidth(weighting[s], kWeightingChirp, weighting[s]);
    // Kept only after interpolation, for the next frame, which interpolates from this frame's last
    // set.
    std::copy(quantised + (mode.lsf_sets - 1) * kOrder, quantised + mode.lsf_sets * kOrder,
              m_lsf_quantised_previous);
    std::copy(unquantised + (mode.lsf_sets - 1) * kOrder, unquantised + mode.lsf_sets * kOrder,
              m_lsf_previous);

    float residual[kMaxBlock];
    for (int s = 0; s < mode.subframes; ++s) {
        const int at = s * kSubframe;
        AnalysisFilter(x + at, kSubframe, synthesis[s], x + at - kOrder, residual + at);
    }

    // The start state and the samples beside it in its two sub-blocks.
    const StatePlace place = ChooseStatePlace(mode, residual);
    frame.start = place.start;
    frame.state_first = place.state_first ? 1 : 0;
    // start is 1-based, so the state block begins at sub-block start - 1.
    const int state_block = (place.start - 1) * kSubframe;
    const int beside = kStateBlock - mode.state_short;
    // The state takes either the first or the last state_short samples of the block; beside is the
    // rest.
    const int state_at = state_block + (place.state_first ? 0 : beside);
    float decoded[kMaxBlock] = {};
    QuantiseState(residual + state_at, synthesis[place.start - 1], mode.state_short, &frame.scale,
                  frame.state, decoded + state_at);

    float memory[kCodebookMemory] = {};
    float target[kSubframe], rebuilt[kSubframe];
    StageChoice choice{};
    // State first: the samples after it are coded forward, with the decoded state at the end of
    // the memory.
    if (place.state_first) {
        std::copy(decoded + state_at, decoded + state_at + mode.state_short,
                  memory + kStateMemory - mode.state_short);
        std::copy(residual + state_at + mode.state_short,
                  residual + state_at + mode.state_short + beside, target);
        choice = SearchCodebook(memory, kStateMemory, target, beside, weighting[place.start], false,
                                rebuilt);
        std::copy(rebuilt, rebuilt + beside, decoded + state_at + mode.state_short);
    } else {
        for (int k = 0; k < mode.state_short; ++k)
            memory[kStateMemory - 1 - k] = decoded[state_at + k];
        for (int k = 0; k < beside; ++k) target[k] = residual[state_at - 1 - k];
        choice = SearchCodebook(memory, kStateMemory, target, beside, weighting[place.start - 1],
                                false, rebuilt);
        for (int k = 0; k < beside; ++k) decoded[state_at - 1 - k] = rebuilt[k];
    }
    std::copy(choice.index, choice.index + kStages, frame.extra_index);
    std::copy(choice.gain, choice.gain + kStages, frame.extra_gain);

    int coded = 0;
    auto record = [&](const StageChoice& c) {
        for (int k = 0; k < kStages; ++k) {
            // Only the first coded sub-block has its later stages narrowed, matching coded == 0 in
            // the searches.
            frame.index[coded][k] =
                coded == 0 && k > 0 ? NarrowIndexToWire(c.index[k]) : c.index[k];
            frame.gain[coded][k] = c.gain[k];
        }
        ++coded;
    };
    auto push = [&](const float* samples) {
        // Slides the memory one sub-block older and appends the newest decoded sub-block.
        std::memmove(memory, memory + kSubframe, (kCodebookMemory - kSubframe) * sizeof(float));
        std::copy(samples, samples + kSubframe, memory + kCodebookMemory - kSubframe);
    };

    // Forward from the state block to the frame's end.
    std::fill(memory, memory + kCodebookMemory, 0.0f);
    // The forward memory ends with the whole decoded state block, including the samples coded
    // beside the state.
    std::copy(decoded + state_block, decoded + state_block + kStateBlock,
              memory + kCodebookMemory - kStateBlock);
    // These are the sub-blocks after the state block; the search writes its result straight into
    // decoded.
    for (int s = place.start + 1; s < mode.subframes; ++s) {
        record(SearchCodebook(memory, kCodebookMemory, residual + s * kSubframe, kSubframe,
                              weighting[s], coded == 0, decoded + s * kSubframe));
        push(decoded + s * kSubframe);
    }

    // Backward from the state block to the frame's start, in reversed time.
    const int backward = place.start - 1;
    if (backward > 0) {
        std::fill(memory, memory + kCodebookMemory, 0.0f);
        // The reversed memory holds decoded samples from the state block onward, at most
        // kCodebookMemory of them, with the state block's first sample last, as the newest in
        // reversed time.
        const int known = std::min(kCodebookMemory, block - state_block);
        for (int k = 0; k < known; ++k) memory[kCodebookMemory - 1 - k] = decoded[state_block + k];
        for (int j = 0; j < backward; ++j) {
            for (int n = 0; n < kSubframe; ++n)
                target[n] = residual[state_block - 1 - j * kSubframe - n];
            record(SearchCodebook(memory, kCodebookMemory, target, kSubframe,
                                  weighting[place.start - 2 - j], coded == 0, rebuilt));
            for (int n = 0; n < kSubframe; ++n)
                decoded[state_block - 1 - j * kSubframe - n] = rebuilt[n];
            push(rebuilt);
        }
    }

    PackFrame(mode, frame, out);

    // m_rebuilt is the decoded residual, run in place through each sub-block's synthesis filter,
    // with the filter state carried from frame to frame.
    std::copy(decoded, decoded + block, m_rebuilt);
    for (int s = 0; s < mode.subframes; ++s) {
        SynthesisFilter(m_rebuilt + s * kSubframe, kSubframe, synthesis[s], m_synthesis_state);
    }
}

}  // namespace voicekit::ilbc
