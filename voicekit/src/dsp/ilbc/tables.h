#pragma once

// Sizes and constant tables of the iLBC bit stream (RFC 3951).
namespace voicekit::ilbc {

constexpr int kOrder = 10;       // LPC order
constexpr int kSubframe = 40;    // samples of one sub-block
constexpr int kStateBlock = 80;  // the two sub-blocks that hold the start state
constexpr int kMaxBlock = 240;   // samples of a 30 ms frame
constexpr int kMaxSubframes = 6;
constexpr int kStages = 3;            // codebook stages per sub-block
constexpr int kCodebookMemory = 147;  // adaptive memory of a 40-sample sub-block
constexpr int kStateMemory = 85;      // adaptive memory of the block beside the start state
constexpr int kCodebookFilterTaps = 8;
constexpr int kLsfSplits = 3;
constexpr int kLsfSplitSize[kLsfSplits] = {64, 128, 128};
constexpr int kLsfSplitDim[kLsfSplits] = {3, 3, 4};
constexpr int kLsfCodebookValues = 64 * 3 + 128 * 3 + 128 * 4;

// The two frame lengths of the format.
struct Mode {
    int ms;
    int block;         // samples per frame
    int subframes;     // 40-sample sub-blocks
    int coded_blocks;  // sub-blocks coded from the codebook (all but the state's two)
    int lsf_sets;
    int state_short;  // scalar-quantised samples of the start state
    int bytes;        // frame size on the wire
};

constexpr Mode kMode20 = {20, 160, 4, 2, 1, 57, 38};
constexpr Mode kMode30 = {30, 240, 6, 4, 2, 58, 50};

extern const float kLsfCodebook[kLsfCodebookValues];
extern const float kLsfMean[kOrder];
extern const float kStateLevels[8];
extern const float kStateScaleLog10[64];
extern const float kCodebookFilter[kCodebookFilterTaps];
extern const float kGain3[8];
extern const float kGain4[16];
extern const float kGain5[32];

}  // namespace voicekit::ilbc
