/*
 * Builds and searches the adaptive codebook that codes residual sub-blocks from residual already
 * decoded. An index first addresses a section cut from the memory itself (whole-length lags, then
 * short lags repeated with a crossfade), and then the same section cut from FilterMemory's shifted
 * copy. SearchCodebook matches in the weighted domain over three stages, each coding what the one
 * before left in the residue. BuildFromCodebook rebuilds from the unweighted memory, as a decoder
 * would. Gains are quantised relative to the size of the previous stage's gain, so search and
 * rebuild must run the stages in the same order.
 */
#include "dsp/ilbc/codebook.h"

#include <cmath>
#include <limits>

namespace voicekit::ilbc {

namespace {

// Samples of the filtered memory lead the plain memory by half a sample; the
// filter's taps are centred between its fourth and fifth tap.
constexpr int kFilterLead = 4;
// Lags shorter than a sub-block are repeated with a crossfade this long.
constexpr int kCrossfade = 5;
// Floor on the gain scale, so that a near-zero previous gain still leaves the next stage room.
constexpr float kMinGainScale = 0.1f;

// Bounds of the narrowed index space (memory 147, vectors of 40): plain lags
// up to 83, the repeated short lags, and the filtered copies of both.
constexpr int kNarrowPlain = 44;
constexpr int kNarrowFilteredPlainEnd = 172;
constexpr int kShortLagsStart = 108;
constexpr int kFilteredShortLagsStart = 236;

// The number of whole-length windows in the memory: 147 and 40 give 108.
int PlainCount(int memory_length, int length) {
    return memory_length - length + 1;
}
// Short lags are added only for a full sub-block. In the 147/40 case of the narrowed bounds this
// gives 108 + 20 = 128, the first filtered index.
int SectionSize(int memory_length, int length) {
    return PlainCount(memory_length, length) + (length == kSubframe ? kSubframe / 2 : 0);
}

// Each output sample sums the taps over memory[m + 4 - t]. Taps that reach outside the memory
// count as zero.
void FilterMemory(const float* memory, int memory_length, float* out) {
    for (int m = 0; m < memory_length; ++m) {
        float acc = 0.0f;
        for (int t = 0; t < kCodebookFilterTaps; ++t) {
            const int at = m + kFilterLead - t;
            if (at >= 0 && at < memory_length) acc += kCodebookFilter[t] * memory[at];
        }
        out[m] = acc;
    }
}

// A vector of one section: index < PlainCount is a plain lag, the rest are
// the repeated short lags.
void SectionVector(const float* memory, int memory_length, int length, int index, float* out) {
    const int plain = PlainCount(memory_length, length);
    if (index < plain) {
        // Index 0 is the newest length samples; each step up moves the window one sample further
        // into the past.
        const float* from = memory + memory_length - length - index;
        for (int n = 0; n < length; ++n) out[n] = from[n];
        return;
    }
    // Short lags run from length/2 to length - 1 (20..39 for 40), so 2 * lag is never less than
    // length and twice stays inside the memory.
    const int lag = index - plain + length / 2;
    const float* once = memory + memory_length - lag;
    const float* twice = memory + memory_length - 2 * lag;
    // The lag's samples play once, blend into their repeat over the kCrossfade samples before n
    // reaches lag, and are then repeated. Over the blend, alpha steps through 0, 0.2, 0.4, 0.6 and
    // 0.8.
    const int fade_start = lag - kCrossfade;
    for (int n = 0; n < fade_start; ++n) out[n] = once[n];
    float alpha = 0.0f;
    for (int n = fade_start; n < lag; ++n) {
        out[n] = (1.0f - alpha) * once[n] + alpha * twice[n];
        alpha += 1.0f / kCrossfade;
    }
    for (int n = lag; n < length; ++n) out[n] = twice[n];
}

bool AllowedNarrow(int index) {
    return index < kNarrowPlain || (index >= kShortLagsStart && index < kNarrowFilteredPlainEnd) ||
           index >= kFilteredShortLagsStart;
}

// Picks the nearest entry of the stage's table (32, 16 or 8 entries) after scaling by max(0.1,
// |previous|); a previous gain of 0.05 gives scale 0.1. Returns the index and writes the scaled
// value.
int QuantiseGain(float gain, float previous, int stage, float* quantised) {
    const float* table = stage == 0 ? kGain5 : stage == 1 ? kGain4 : kGain3;
    const int size = stage == 0 ? 32 : stage == 1 ? 16 : 8;
    const float scale = std::fmax(kMinGainScale, std::fabs(previous));
    int best = 0;
    float best_distance = std::numeric_limits<float>::max();
    for (int i = 0; i < size; ++i) {
        const float distance = std::fabs(gain - scale * table[i]);
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    *quantised = scale * table[best];
    return best;
}

// Uses the same scale as QuantiseGain, so for the same previous gain both give the same value.
float DequantiseGain(int index, float previous, int stage) {
    const float* table = stage == 0 ? kGain5 : stage == 1 ? kGain4 : kGain3;
    return std::fmax(kMinGainScale, std::fabs(previous)) * table[index];
}

}  // namespace

int CodebookSize(int memory_length, int length) {
    return 2 * SectionSize(memory_length, length);
}

void CodebookVector(const float* memory, int memory_length, int length, int index, float* out) {
    const int section = SectionSize(memory_length, length);
    if (index < section) {
        SectionVector(memory, memory_length, length, index, out);
        return;
    }
    // memory_length must not exceed kCodebookMemory; the filtered copy is rebuilt on every call.
    float filtered[kCodebookMemory];
    FilterMemory(memory, memory_length, filtered);
    SectionVector(filtered, memory_length, length, index - section, out);
}

// Folds the narrowed indexes that are allowed into 0..127: 240 becomes 112, 150 becomes 86, and 30
// stays 30.
int NarrowIndexToWire(int index) {
    if (index >= kFilteredShortLagsStart) return index - 128;
    if (index >= kShortLagsStart) return index - 64;
    return index;
}

StageChoice SearchCodebook(const float* memory, int memory_length, const float* target, int length,
                           const float* weight, bool narrow_later_stages, float* rebuilt) {
    // Memory and target through the weighting filter, in one run.
    float weighted[kCodebookMemory + kSubframe];
    const int total = memory_length + length;
    // Runs memory and then target through the all-pole weighting filter in one pass from zero
    // state, so the target's filtering continues from the memory's.
    for (int n = 0; n < total; ++n) {
        float acc = n < memory_length ? memory[n] : target[n - memory_length];
        for (int k = 1; k <= kOrder && k <= n; ++k) acc -= weight[k] * weighted[n - k];
        weighted[n] = acc;
    }
    float filtered[kCodebookMemory];
    FilterMemory(weighted, memory_length, filtered);
    float residue[kSubframe];
    for (int n = 0; n < length; ++n) residue[n] = weighted[memory_length + n];

    const int section = SectionSize(memory_length, length);
    const int size = 2 * section;
    StageChoice choice{};
    // The first stage's gain table is scaled by 1.
    float previous_gain = 1.0f;
    for (int stage = 0; stage < kStages; ++stage) {
        float best = 0.0f;
        int best_index = 0;
        float best_gain = 0.0f;
        int best_gain_index = 0;
        bool found = false;
        float vector[kSubframe];
        for (int index = 0; index < size; ++index) {
            // For the first coded sub-block, the stages after the first skip every index that
            // NarrowIndexToWire cannot fold into 7 bits.
            if (stage > 0 && narrow_later_stages && !AllowedNarrow(index)) continue;
            if (index < section) {
                SectionVector(weighted, memory_length, length, index, vector);
            } else {
                SectionVector(filtered, memory_length, length, index - section, vector);
            }
            float correlation = 0.0f, energy = 0.0f;
            for (int n = 0; n < length; ++n) {
                correlation += vector[n] * residue[n];
                energy += vector[n] * vector[n];
            }
            // Near-silent vectors are skipped, which also keeps correlation / energy finite.
            if (energy <= 1e-6f) continue;
            float gain = 0.0f;
            const int gain_index = QuantiseGain(correlation / energy, previous_gain, stage, &gain);
            // The drop in squared error when g times the vector is taken from the residue: |r|² -
            // |r - g v|² = 2gc - g²E.
            const float gained = 2.0f * gain * correlation - gain * gain * energy;
            if (!found || gained > best) {
                found = true;
                best = gained;
                best_index = index;
                best_gain = gain;
                best_gain_index = gain_index;
            }
        }
        if (!found) {
            // Nothing to match (silent memory): the smallest contribution.
            best_gain_index = stage == 0 ? 0 : stage == 1 ? 7 : 3;
            best_gain = DequantiseGain(best_gain_index, previous_gain, stage);
        }
        choice.index[stage] = best_index;
        choice.gain[stage] = best_gain_index;
        // Recuts the winner in the weighted domain, so the next stage codes exactly what this
        // stage left.
        if (best_index < section) {
            SectionVector(weighted, memory_length, length, best_index, vector);
        } else {
            SectionVector(filtered, memory_length, length, best_index - section, vector);
        }
        for (int n = 0; n < length; ++n) residue[n] -= best_gain * vector[n];
        previous_gain = best_gain;
    }
    // Rebuilt from the unweighted memory with dequantised gains, which follow the same chain of
    // previous gains as the search.
    BuildFromCodebook(memory, memory_length, length, choice, rebuilt);
    return choice;
}

void BuildFromCodebook(const float* memory, int memory_length, int length,
                       const StageChoice& choice, float* out) {
    float vector[kSubframe];
    float previous_gain = 1.0f;
    for (int n = 0; n < length; ++n) out[n] = 0.0f;
    for (int stage = 0; stage < kStages; ++stage) {
        const float gain = DequantiseGain(choice.gain[stage], previous_gain, stage);
        CodebookVector(memory, memory_length, length, choice.index[stage], vector);
        for (int n = 0; n < length; ++n) out[n] += gain * vector[n];
        previous_gain = gain;
    }
}

}  // namespace voicekit::ilbc
