#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "channel/codec_table.h"

namespace voicekit {

// One channel's encoder of a speech codec: frames of FrameSamples() samples
// at 8 kHz in, the codec's bytes out.
class SpeechEncoder {
  public:
    virtual ~SpeechEncoder() = default;
    virtual int FrameSamples() const = 0;
    // Bytes of a full (speech) frame.
    virtual int SpeechFrameBytes() const = 0;
    // Whether the codec makes its own silence decision and description (its
    // annex); then the sender sends no RFC 3389 packets of its own.
    virtual bool OwnSilence() const { return false; }
    // Encodes one frame; speech is the kit's voice activity decision over it.
    // Answers the bytes written: SpeechFrameBytes() for speech, fewer for a
    // silence description, 0 for a frame not to be sent.
    virtual int Encode(const std::int16_t* samples, bool speech, std::uint8_t* out) = 0;
};

// One channel's decoder of a speech codec. Works on the payload of one RTP
// packet (any number of frames) and fills gaps while the far end is silent.
class SpeechDecoder {
  public:
    virtual ~SpeechDecoder() = default;
    // Answers the samples written (at most capacity).
    virtual int Decode(const std::uint8_t* payload, std::size_t length, std::int16_t* out,
                       int capacity) = 0;
    // Whether the last payload ended with the codec's silence description.
    virtual bool InSilence() const { return false; }
    // The codec's own comfort noise for a gap after a silence description:
    // count samples; false when the codec has none.
    virtual bool FillSilence(std::int16_t*, int) { return false; }
    // Fills the place of `packets` lost in the network, as the codec guesses
    // them; answers the samples written (0 for a codec that does not).
    virtual int Conceal(int /*packets*/, std::int16_t* /*out*/, int /*capacity*/) { return 0; }
};

// Null for a kind that is no speech codec, or when the codec library cannot
// open one. vad asks for the codec's own silence handling where it has one;
// the packet size picks iLBC's frame length (one frame a packet).
std::unique_ptr<SpeechEncoder> MakeSpeechEncoder(CodecKind kind, bool vad, int packet_samples);
std::unique_ptr<SpeechDecoder> MakeSpeechDecoder(CodecKind kind);

}  // namespace voicekit
