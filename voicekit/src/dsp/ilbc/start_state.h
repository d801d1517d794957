#pragma once

#include "dsp/ilbc/tables.h"

// The start state: the loudest stretch of a frame's residual, coded sample by
// sample (3 bits each, with one scale for the block) after an all-pass filter
// spreads its energy; the codebook stages grow the rest of the frame from it.
namespace voicekit::ilbc {

struct StatePlace {
    int start;         // 1-based: the state lies in sub-blocks start-1 and start
    bool state_first;  // the scalar part opens the 80 samples (else it closes them)
};

StatePlace ChooseStatePlace(const Mode& mode, const float* residual);

// Codes `length` residual samples with predictor `a` and gives what the
// decoder rebuilds from them.
void QuantiseState(const float* residual, const float* a, int length, int* scale, int* levels,
                   float* rebuilt);
void RebuildState(int scale, const int* levels, const float* a, int length, float* out);

}  // namespace voicekit::ilbc
