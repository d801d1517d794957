#pragma once

#include "dsp/ilbc/tables.h"

// The adaptive codebook: vectors cut from the residual already decoded (the
// memory), with lags shorter than a sub-block repeated, plus the same set from
// a half-sample-shifted copy of the memory. Three stages, each coding what
// the one before left, with gains relative to the stage before.
namespace voicekit::ilbc {

struct StageChoice {
    int index[kStages];
    int gain[kStages];
};

int CodebookSize(int memory_length, int length);
void CodebookVector(const float* memory, int memory_length, int length, int index, float* out);

// Searches `memory` for `target` (both in the residual domain), matching them
// through the weighting filter `weight`. `narrow_later_stages` keeps stages
// two and three to the indexes the first coded sub-block can send. Gives the
// decoded vector in `rebuilt`.
StageChoice SearchCodebook(const float* memory, int memory_length, const float* target, int length,
                           const float* weight, bool narrow_later_stages, float* rebuilt);
// What the decoder builds from a choice.
void BuildFromCodebook(const float* memory, int memory_length, int length,
                       const StageChoice& choice, float* out);

// Indexes of the first coded sub-block's later stages travel in 7 bits.
int NarrowIndexToWire(int index);

}  // namespace voicekit::ilbc
