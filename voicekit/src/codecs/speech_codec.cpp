/*
 * Builds the encoder or decoder for a negotiated codec kind. The G.729 and G.723.1 objects go
 * through Opened and come back null when their library state fails to open, while G.711 and iLBC
 * objects are made directly.
 */
#include "codecs/speech_codec.h"

#include "codecs/g711_codec.h"
#include "codecs/g723_codec.h"
#include "codecs/g729_codec.h"
#include "codecs/ilbc_codec.h"

namespace voicekit {

namespace {
// Passes the arguments by value to the constructor and answers null instead of an object whose
// Valid() is false, so a failed open looks to the caller like an unsupported kind.
template <class Codec, class... Args>
std::unique_ptr<Codec> Opened(Args... args) {
    auto codec = std::make_unique<Codec>(args...);
    return codec->Valid() ? std::move(codec) : nullptr;
}
}  // namespace

std::unique_ptr<SpeechEncoder> MakeSpeechEncoder(CodecKind kind, bool vad, int packet_samples) {
    switch (kind) {
        case CodecKind::kPcmu:
            return std::make_unique<G711Encoder>(false);
        case CodecKind::kPcma:
            return std::make_unique<G711Encoder>(true);
        case CodecKind::kG729:
            // vad becomes the codec's own annex flag: Annex B here, Annex A for G.723.1.
            return Opened<G729Encoder>(vad);
        case CodecKind::kG723:
            return Opened<G723Encoder>(vad);
        case CodecKind::kIlbc:
            // Only an exact match with kIlbc20Samples gives 20 ms frames; every other packet size
            // gives 30 ms.
            return std::make_unique<IlbcEncoder>(packet_samples == kIlbc20Samples ? 20 : 30);
        default:
            return nullptr;
    }
}

std::unique_ptr<SpeechDecoder> MakeSpeechDecoder(CodecKind kind) {
    switch (kind) {
        case CodecKind::kPcmu:
            return std::make_unique<G711Decoder>(false);
        case CodecKind::kPcma:
            return std::make_unique<G711Decoder>(true);
        case CodecKind::kG729:
            return Opened<G729Decoder>();
        case CodecKind::kG723:
            return Opened<G723Decoder>();
        case CodecKind::kIlbc:
            return std::make_unique<IlbcDecoder>();
        default:
            return nullptr;
    }
}

}  // namespace voicekit
