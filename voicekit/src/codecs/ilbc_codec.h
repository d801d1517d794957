#pragma once

#include <memory>

#include "codecs/speech_codec.h"
#include "dsp/ilbc/decoder.h"
#include "dsp/ilbc/encoder.h"

namespace voicekit {

// iLBC through the kit's own encoder: one frame of 20 ms (38 bytes) or 30 ms
// (50 bytes) a packet.
class IlbcEncoder final : public SpeechEncoder {
  public:
    explicit IlbcEncoder(int frame_ms) : m_encoder(frame_ms) {}
    int FrameSamples() const override { return m_encoder.FrameMode().block; }
    int SpeechFrameBytes() const override { return m_encoder.FrameMode().bytes; }
    int Encode(const std::int16_t* samples, bool speech, std::uint8_t* out) override;

  private:
    ilbc::Encoder m_encoder;
};

// Packets of whole frames of either length, told by the payload's size,
// through libavcodec's decoder; its concealment fills lost packets.
class IlbcDecoder final : public SpeechDecoder {
  public:
    int Decode(const std::uint8_t* payload, std::size_t length, std::int16_t* out,
               int capacity) override;
    int Conceal(int packets, std::int16_t* out, int capacity) override;

  private:
    std::unique_ptr<ilbc::Decoder> m_decoder;
};

}  // namespace voicekit
