#pragma once

#include <cstddef>

#include "voicekit/types.h"

namespace voicekit {

enum class CodecKind { kNone, kPcmu, kPcma, kG729, kG723, kIlbc, kTelephoneEvent, kComfortNoise };

// iLBC's two frame lengths; it sends one frame a packet.
inline constexpr int kIlbc20Samples = 160;
inline constexpr int kIlbc30Samples = 240;

struct CodecEntry {
    CodecInst inst;
    CodecKind kind;
    // Packet sizes a speech codec sends, in samples: multiples of step_samples
    // up to max_samples (0 for what is no speech codec).
    int step_samples;
    int max_samples;
};

// The kit's codecs, in the order GetCodec lists them. Constant: safe to read
// from any thread.
std::size_t CodecCount();
const CodecEntry& CodecAt(std::size_t index);
// By name, ignoring case; null when the kit has no such codec.
const CodecEntry* FindCodec(const char* name);
const CodecEntry* FindCodec(CodecKind kind);

bool IsSpeechCodec(CodecKind kind);
// Whether a speech codec can send packets of that many samples.
bool PacketSizeFits(CodecKind kind, int packet_samples);

}  // namespace voicekit
