#pragma once

#include <cstdint>

#include "dsp/ilbc/tables.h"

// A frame's parameters and their order on the wire: the bits are sent in
// three classes of falling importance, each parameter's most significant bits
// in the first class that carries any of them.
namespace voicekit::ilbc {

struct FrameParameters {
    int lsf[2 * kLsfSplits];
    int start;  // 1-based
    int state_first;
    int scale;
    int state[58];
    int extra_index[kStages];
    int extra_gain[kStages];
    int index[4][kStages];  // as sent: the first sub-block's later stages narrowed
    int gain[4][kStages];
};

// Writes mode.bytes bytes.
void PackFrame(const Mode& mode, const FrameParameters& frame, std::uint8_t* out);
// The inverse, for tests and diagnostics; false when the frame's last bit,
// which the format keeps clear, is set.
bool UnpackFrame(const Mode& mode, const std::uint8_t* in, FrameParameters& frame);

}  // namespace voicekit::ilbc
