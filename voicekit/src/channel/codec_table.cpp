#include "channel/codec_table.h"

#include <strings.h>

#include <array>

namespace voicekit {

namespace {

// G.711 and G.729 go in 10 ms steps, G.711 up to 60 ms and G.729 up to
// 90 ms; G.723.1 in its 30 ms frames up to 90 ms; iLBC one frame of 20 ms
// (15.2 kbit/s) or 30 ms (13.33 kbit/s, its own size).
const std::array<CodecEntry, 7> kCodecs = {{
    {{0, "PCMU", 8000, 160, 1, 64000}, CodecKind::kPcmu, 80, 480},
    {{8, "PCMA", 8000, 160, 1, 64000}, CodecKind::kPcma, 80, 480},
    {{18, "G729", 8000, 160, 1, 8000}, CodecKind::kG729, 80, 720},
    {{4, "G723", 8000, 240, 1, 6300}, CodecKind::kG723, 240, 720},
    {{102, "iLBC", 8000, kIlbc30Samples, 1, 13300},
     CodecKind::kIlbc,
     kIlbc20Samples,
     kIlbc30Samples},
    {{101, "telephone-event", 8000, 160, 1, 0}, CodecKind::kTelephoneEvent, 0, 0},
    {{13, "CN", 8000, 160, 1, 0}, CodecKind::kComfortNoise, 0, 0},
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

const CodecEntry* FindCodec(CodecKind kind) {
    for (const CodecEntry& entry : kCodecs) {
        if (entry.kind == kind) return &entry;
    }
    return nullptr;
}

bool IsSpeechCodec(CodecKind kind) {
    const CodecEntry* entry = FindCodec(kind);
    return entry != nullptr && entry->step_samples > 0;
}

bool PacketSizeFits(CodecKind kind, int packet_samples) {
    const CodecEntry* entry = FindCodec(kind);
    if (entry == nullptr || entry->step_samples == 0) return false;
    if (kind == CodecKind::kIlbc) {
        return packet_samples == kIlbc20Samples || packet_samples == kIlbc30Samples;
    }
    return packet_samples >= entry->step_samples && packet_samples <= entry->max_samples &&
           packet_samples % entry->step_samples == 0;
}

}  // namespace voicekit
