#include "channel/codec_table.h"

#include <strings.h>

#include <array>

namespace voicekit {

namespace {

// Packet sizes of G.711 that the kit sends: 10 to 60 ms in 10 ms steps.
constexpr int kG711StepSamples = 80;
constexpr int kG711MaxSamples = 480;
// iLBC sends one frame a packet: 20 ms (15.2 kbit/s) or 30 ms (13.33 kbit/s).
constexpr int kIlbc20Samples = 160;
constexpr int kIlbc30Samples = 240;

const std::array<CodecEntry, 5> kCodecs = {{
    {{0, "PCMU", 8000, 160, 1, 64000}, CodecKind::kPcmu},
    {{8, "PCMA", 8000, 160, 1, 64000}, CodecKind::kPcma},
    {{102, "iLBC", 8000, kIlbc30Samples, 1, 13300}, CodecKind::kIlbc},
    {{101, "telephone-event", 8000, 160, 1, 0}, CodecKind::kTelephoneEvent},
    {{13, "CN", 8000, 160, 1, 0}, CodecKind::kComfortNoise},
}};

}  // namespace

std::size_t CodecCount() {
    return kCodecs.size();
}
const CodecEntry& CodecAt(std::size_t index) {
    return kCodecs[index];
}

const CodecEntry* FindCodec(const char* name) {
    if (name == nullptr) return nullptr;
    for (const CodecEntry& entry : kCodecs) {
        if (strcasecmp(entry.inst.plname, name) == 0) return &entry;
    }
    return nullptr;
}

bool IsSpeechCodec(CodecKind kind) {
    return kind == CodecKind::kPcmu || kind == CodecKind::kPcma || kind == CodecKind::kIlbc;
}

bool PacketSizeFits(CodecKind kind, int packet_samples) {
    if (!IsSpeechCodec(kind)) return false;
    if (kind == CodecKind::kIlbc) {
        return packet_samples == kIlbc20Samples || packet_samples == kIlbc30Samples;
    }
    return packet_samples >= kG711StepSamples && packet_samples <= kG711MaxSamples &&
           packet_samples % kG711StepSamples == 0;
}

}  // namespace voicekit
