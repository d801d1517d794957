#pragma once

#include "codecs/speech_codec.h"

struct bcg729EncoderChannelContextStruct_struct;
struct bcg729DecoderChannelContextStruct_struct;

namespace voicekit {

// G.729 Annex A through bcg729, 10 ms frames of 10 bytes. With Annex B the
// encoder's own voice activity detection decides: a 2-byte silence
// description (SID) when the background changes, nothing otherwise.
class G729Encoder final : public SpeechEncoder {
  public:
    explicit G729Encoder(bool annex_b);
    ~G729Encoder() override;
    G729Encoder(const G729Encoder&) = delete;
    G729Encoder& operator=(const G729Encoder&) = delete;
    bool Valid() const { return m_state != nullptr; }

    int FrameSamples() const override { return 80; }
    int SpeechFrameBytes() const override { return 10; }
    bool OwnSilence() const override { return m_annex_b; }
    int Encode(const std::int16_t* samples, bool speech, std::uint8_t* out) override;

  private:
    bcg729EncoderChannelContextStruct_struct* m_state;
    bool m_annex_b;
};

// Any number of 10-byte frames, optionally ended by a 2-byte SID; gaps after
// a SID are filled with the decoder's comfort noise.
class G729Decoder final : public SpeechDecoder {
  public:
    G729Decoder();
    ~G729Decoder() override;
    G729Decoder(const G729Decoder&) = delete;
    G729Decoder& operator=(const G729Decoder&) = delete;
    bool Valid() const { return m_state != nullptr; }

    int Decode(const std::uint8_t* payload, std::size_t length, std::int16_t* out,
               int capacity) override;
    bool InSilence() const override { return m_silence; }
    bool FillSilence(std::int16_t* out, int count) override;

  private:
    bcg729DecoderChannelContextStruct_struct* m_state;
    bool m_silence = false;
    std::int16_t m_spare[80] = {};
    int m_spare_count = 0;
};

}  // namespace voicekit
