#pragma once

#include <cstddef>

#include "voicekit/types.h"

namespace voicekit {

enum class CodecKind { kNone, kPcmu, kPcma, kIlbc, kTelephoneEvent, kComfortNoise };

struct CodecEntry {
    CodecInst inst;
    CodecKind kind;
};

// The kit's codecs, in the order GetCodec lists them. Constant: safe to read
// from any thread.
std::size_t CodecCount();
const CodecEntry& CodecAt(std::size_t index);
// By name, ignoring case; null when the kit has no such codec.
const CodecEntry* FindCodec(const char* name);

bool IsSpeechCodec(CodecKind kind);
// Whether a speech codec can send packets of that many samples.
bool PacketSizeFits(CodecKind kind, int packet_samples);

}  // namespace voicekit
