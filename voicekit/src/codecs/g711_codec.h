/*
 * Declares the G.711 codec pair, with the law chosen at construction. The encoder's frame and
 * bytes per frame are both 80. The decoder takes any payload length, with no concealment or
 * silence handling of its own.
 */
#pragma once

#include "codecs/speech_codec.h"

namespace voicekit {

// G.711 in 10 ms frames: one byte a sample, either law.
class G711Encoder final : public SpeechEncoder {
  public:
    explicit G711Encoder(bool alaw) : m_alaw(alaw) {}
    int FrameSamples() const override { return kFrame; }
    int SpeechFrameBytes() const override { return kFrame; }
    int Encode(const std::int16_t* samples, bool speech, std::uint8_t* out) override;

  private:
    // 10 ms at 8 kHz. It is also the encoded size, one byte per sample.
    static constexpr int kFrame = 80;
    bool m_alaw;
};

class G711Decoder final : public SpeechDecoder {
  public:
    explicit G711Decoder(bool alaw) : m_alaw(alaw) {}
    int Decode(const std::uint8_t* payload, std::size_t length, std::int16_t* out,
               int capacity) override;

  private:
    bool m_alaw;
};

}  // namespace voicekit
