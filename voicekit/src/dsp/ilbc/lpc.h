#pragma once

#include "dsp/ilbc/tables.h"

// Linear prediction: analysis of a windowed block, conversion between
// predictor coefficients and line spectral frequencies, and the filters the
// coder runs with them. A predictor is a[0..kOrder] with a[0] = 1.
namespace voicekit::ilbc {

// Predictor of `length` samples of `input` shaped by `window`, with a 60 Hz
// lag window and a little white noise so that silence still gives a stable
// filter.
void AnalyseBlock(const float* input, const float* window, int length, float* a);
// a[k] *= factor^k: widens the formant bandwidths.
void ExpandBandwidth(const float* a, float factor, float* out);
// Line spectral frequencies in radians, ascending; false when the roots could
// not all be found (the caller keeps an earlier set).
bool PredictorToLsf(const float* a, float* lsf);
void LsfToPredictor(const float* lsf, float* a);

// out[n] = in[n] + sum a[k] in[n-k]; `history` holds the kOrder samples before
// in[0], oldest first.
void AnalysisFilter(const float* in, int length, const float* a, const float* history, float* out);
// In place: x[n] -= sum a[k] x[n-k]; `state` holds the kOrder outputs before
// x[0], oldest first, and is updated.
void SynthesisFilter(float* x, int length, const float* a, float* state);

}  // namespace voicekit::ilbc
