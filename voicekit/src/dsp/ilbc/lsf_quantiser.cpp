/*
 * Quantises one set of line spectral frequencies split by split against one shared codebook,
 * rebuilds a set from stored indexes, and turns a frame's sets into one predictor per sub-block.
 * QuantiseLsf walks the splits in order and carries the last rebuilt value of each split forward
 * as the floor for the next. An earlier split's choice therefore limits the entries a later split
 * may take. Interpolation blends frequencies and converts each blend to a predictor only at the
 * end.
 */
#include "dsp/ilbc/lsf_quantiser.h"

#include <limits>

#include "dsp/ilbc/lpc.h"

namespace voicekit::ilbc {

namespace {

// A little more than the decoder's minimum spacing (50 Hz) and range, so that
// its check never moves what we chose.
constexpr float kMinSpacing = 0.041f;
constexpr float kLowest = 0.012f;
constexpr float kHighest = 3.13f;

// The codebook stores the splits back to back, each as size times dim values. For split 2 the
// offset is 64*3 + 128*3 = 576, and index i then adds i*4.
const float* SplitEntry(int split, int index) {
    int offset = 0;
    for (int s = 0; s < split; ++s) offset += kLsfSplitSize[s] * kLsfSplitDim[s];
    return kLsfCodebook + offset + index * kLsfSplitDim[split];
}

// An entry passes only if every value lies at least kMinSpacing above the one before it, the first
// measured from floor, and none exceeds kHighest.
bool Acceptable(const float* entry, int dim, float floor) {
    float prev = floor;
    for (int j = 0; j < dim; ++j) {
        if (entry[j] < prev + kMinSpacing || entry[j] > kHighest) return false;
        prev = entry[j];
    }
    return true;
}

void Interpolate(const float* first, const float* second, float weight_first, float* a) {
    float lsf[kOrder];
    for (int i = 0; i < kOrder; ++i)
        lsf[i] = weight_first * first[i] + (1.0f - weight_first) * second[i];
    LsfToPredictor(lsf, a);
}

}  // namespace

void QuantiseLsf(const float* lsf, int* indexes, float* rebuilt) {
    int pos = 0;
    // Starting the floor one spacing below kLowest makes the first value's test read entry[0] >=
    // kLowest.
    float floor = kLowest - kMinSpacing;
    for (int split = 0; split < kLsfSplits; ++split) {
        const int dim = kLsfSplitDim[split];
        float best = std::numeric_limits<float>::max();
        float best_any = std::numeric_limits<float>::max();
        int chosen = -1, chosen_any = 0;
        for (int i = 0; i < kLsfSplitSize[split]; ++i) {
            const float* entry = SplitEntry(split, i);
            float distance = 0.0f;
            for (int j = 0; j < dim; ++j) {
                const float d = lsf[pos + j] - entry[j];
                distance += d * d;
            }
            // The nearest entry regardless of spacing is kept for a split where no entry passes.
            if (distance < best_any) {
                best_any = distance;
                chosen_any = i;
            }
            if (distance < best && Acceptable(entry, dim, floor)) {
                best = distance;
                chosen = i;
            }
        }
        // chosen stays -1 only when no entry of the split passes Acceptable; the nearest entry is
        // then used without the spacing rule.
        indexes[split] = chosen >= 0 ? chosen : chosen_any;
        const float* entry = SplitEntry(split, indexes[split]);
        for (int j = 0; j < dim; ++j) rebuilt[pos + j] = entry[j];
        // The next split's floor is the last value rebuilt, not the input value, since the rebuilt
        // set is what the decoder holds.
        floor = rebuilt[pos + dim - 1];
        pos += dim;
    }
}

void DequantiseLsf(const int* indexes, float* rebuilt) {
    int pos = 0;
    for (int split = 0; split < kLsfSplits; ++split) {
        const float* entry = SplitEntry(split, indexes[split]);
        for (int j = 0; j < kLsfSplitDim[split]; ++j) rebuilt[pos + j] = entry[j];
        pos += kLsfSplitDim[split];
    }
}

void InterpolatePredictors(const Mode& mode, const float* previous, const float* sets,
                           float (*out)[kOrder + 1]) {
    if (mode.lsf_sets == 1) {
        // 20 ms: from the previous set towards this one, reaching it in the
        // last sub-block.
        static constexpr float kWeights[4] = {0.75f, 0.5f, 0.25f, 0.0f};
        // With four sub-blocks the weights on the previous set are 0.75, 0.5, 0.25 and 0, so
        // sub-block 0 takes 0.75*previous + 0.25*this.
        for (int s = 0; s < mode.subframes; ++s) Interpolate(previous, sets, kWeights[s], out[s]);
        return;
    }
    // 30 ms: half-way to the first set, then from the first to the second.
    static constexpr float kWeights[6] = {0.5f, 1.0f, 2.0f / 3.0f, 1.0f / 3.0f, 0.0f, 0.0f};
    // Sub-block 0 blends previous and the first set equally. Each later weight applies to the
    // first set against the second: sub-block 2 is 2/3 first + 1/3 second, and sub-blocks 4 and 5
    // are the second set alone.
    Interpolate(previous, sets, kWeights[0], out[0]);
    for (int s = 1; s < mode.subframes; ++s) Interpolate(sets, sets + kOrder, kWeights[s], out[s]);
}

}  // namespace voicekit::ilbc
