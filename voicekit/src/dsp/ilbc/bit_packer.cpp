/*
 * Lays a frame's parameters into the iLBC bit stream and reads them back. Each parameter's bits
 * are split over three classes, and ForEachField visits every field once per class in one fixed
 * order, so PackFrame and UnpackFrame walk the same sequence and stay exact inverses. The
 * allocation table chosen by mode.ms says how many bits of a field each class carries, and
 * ShiftForClass says where in the value those bits sit. Bits go most significant first, both
 * within a part and within each byte.
 */
#include "dsp/ilbc/bit_packer.h"

#include <cstring>

namespace voicekit::ilbc {

namespace {

constexpr int kClasses = 3;
using Split = int[kClasses];  // bits of one parameter in each class

// Bit allocation per class, as the format lays it out.
struct Allocation {
    // Six LSF splits; the 20 ms table gives bits only to the first three, and the index and gain
    // rows it leaves out are zero, so they add nothing to the stream.
    Split lsf[6];
    Split start, state_first, scale, state;
    Split extra_index[kStages], extra_gain[kStages];
    Split index[4][kStages], gain[4][kStages];
};

constexpr Allocation kAllocation20 = {
    {{6, 0, 0}, {7, 0, 0}, {7, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {2, 0, 0},
    {1, 0, 0},
    {6, 0, 0},
    {0, 1, 2},
    {{6, 0, 1}, {0, 0, 7}, {0, 0, 7}},
    {{2, 0, 3}, {1, 1, 2}, {0, 0, 3}},
    {{{7, 0, 1}, {0, 0, 7}, {0, 0, 7}}, {{0, 0, 8}, {0, 0, 8}, {0, 0, 8}}},
    {{{1, 2, 2}, {1, 1, 2}, {0, 0, 3}}, {{1, 1, 3}, {0, 2, 2}, {0, 0, 3}}},
};

constexpr Allocation kAllocation30 = {
    {{6, 0, 0}, {7, 0, 0}, {7, 0, 0}, {6, 0, 0}, {7, 0, 0}, {7, 0, 0}},
    {3, 0, 0},
    {1, 0, 0},
    {6, 0, 0},
    {0, 1, 2},
    {{4, 2, 1}, {0, 0, 7}, {0, 0, 7}},
    {{1, 1, 3}, {1, 1, 2}, {0, 0, 3}},
    {{{6, 1, 1}, {0, 0, 7}, {0, 0, 7}},
     {{0, 7, 1}, {0, 0, 8}, {0, 0, 8}},
     {{0, 7, 1}, {0, 0, 8}, {0, 0, 8}},
     {{0, 7, 1}, {0, 0, 8}, {0, 0, 8}}},
    {{{1, 2, 2}, {1, 2, 1}, {0, 0, 3}},
     {{0, 2, 3}, {0, 2, 2}, {0, 0, 3}},
     {{0, 1, 4}, {0, 1, 3}, {0, 0, 3}},
     {{0, 1, 4}, {0, 1, 3}, {0, 0, 3}}},
};

// Walks every parameter of a frame in wire order, class by class.
template <typename Visit>
void ForEachField(const Mode& mode, const Allocation& bits, FrameParameters& frame, Visit&& visit) {
    // Every field is visited once per class; a field with no bits in a class is still visited,
    // with a count of 0.
    for (int c = 0; c < kClasses; ++c) {
        for (int k = 0; k < kLsfSplits * mode.lsf_sets; ++k) visit(frame.lsf[k], bits.lsf[k], c);
        visit(frame.start, bits.start, c);
        visit(frame.state_first, bits.state_first, c);
        visit(frame.scale, bits.scale, c);
        for (int k = 0; k < mode.state_short; ++k) visit(frame.state[k], bits.state, c);
        for (int k = 0; k < kStages; ++k) visit(frame.extra_index[k], bits.extra_index[k], c);
        for (int k = 0; k < kStages; ++k) visit(frame.extra_gain[k], bits.extra_gain[k], c);
        for (int b = 0; b < mode.coded_blocks; ++b) {
            for (int k = 0; k < kStages; ++k) visit(frame.index[b][k], bits.index[b][k], c);
        }
        for (int b = 0; b < mode.coded_blocks; ++b) {
            for (int k = 0; k < kStages; ++k) visit(frame.gain[b][k], bits.gain[b][k], c);
        }
    }
}

// The bits of `split` that class `c` carries, counted from the value's low end.
int ShiftForClass(const Split& split, int c) {
    // The shift is the sum of the bits every later class carries. For extra_index[0] at 20 ms, {6,
    // 0, 1}, class 0 gets shift 1 and takes bits 6..1, and class 2 gets shift 0 and takes bit 0.
    // For state, {0, 1, 2}, class 1 takes bit 2 and class 2 takes bits 1..0.
    int shift = 0;
    for (int later = c + 1; later < kClasses; ++later) shift += split[later];
    return shift;
}

}  // namespace

void PackFrame(const Mode& mode, const FrameParameters& frame, std::uint8_t* out) {
    const Allocation& bits = mode.ms == 20 ? kAllocation20 : kAllocation30;
    // Packing only ORs in set bits, so the buffer must start clear.
    std::memset(out, 0, static_cast<std::size_t>(mode.bytes));
    int position = 0;
    // ForEachField takes a mutable frame; the packer only reads values, so a local copy keeps the
    // caller's frame const.
    FrameParameters copy = frame;
    ForEachField(mode, bits, copy, [&](int& value, const Split& split, int c) {
        const int count = split[c];
        const unsigned part =
            (static_cast<unsigned>(value) >> ShiftForClass(split, c)) & ((1u << count) - 1u);
        // position counts bits over the whole frame; position 0 of each byte is its 0x80 bit.
        for (int i = count - 1; i >= 0; --i, ++position) {
            if ((part >> i) & 1u)
                out[position / 8] |= static_cast<std::uint8_t>(0x80u >> (position % 8));
        }
    });
    // The one bit left over stays clear: a set last bit marks a frame the
    // decoder must not use.
}

bool UnpackFrame(const Mode& mode, const std::uint8_t* in, FrameParameters& frame) {
    const Allocation& bits = mode.ms == 20 ? kAllocation20 : kAllocation30;
    // Each class ORs its part into the value, so every field must start at zero.
    frame = FrameParameters{};
    int position = 0;
    ForEachField(mode, bits, frame, [&](int& value, const Split& split, int c) {
        const int count = split[c];
        unsigned part = 0;
        for (int i = 0; i < count; ++i, ++position) {
            part = (part << 1) | ((in[position / 8] >> (7 - position % 8)) & 1u);
        }
        value |= static_cast<int>(part << ShiftForClass(split, c));
    });
    // The fields are filled either way; the result only reports bit 0 of the last byte.
    return (in[mode.bytes - 1] & 1u) == 0;
}

}  // namespace voicekit::ilbc
