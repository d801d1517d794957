#pragma once

#include "dsp/ilbc/tables.h"

// Split vector quantisation of one set of line spectral frequencies, and the
// per-sub-block interpolation the decoder repeats.
namespace voicekit::ilbc {

// Chooses the three split indexes for `lsf` and gives the set the decoder
// will rebuild. The search keeps the rebuilt set ordered and spaced, so that
// the decoder's stability check leaves it as it is.
void QuantiseLsf(const float* lsf, int* indexes, float* rebuilt);
void DequantiseLsf(const int* indexes, float* rebuilt);

// The predictor of each sub-block of a frame: interpolated between the
// previous frame's last set and this frame's sets as the decoder does.
// `sets` holds mode.lsf_sets sets; `out` gets mode.subframes predictors.
void InterpolatePredictors(const Mode& mode, const float* previous, const float* sets,
                           float (*out)[kOrder + 1]);

}  // namespace voicekit::ilbc
