#pragma once

#include <cstdint>

#include "codecs/speech_codec.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace voicekit {

struct AvLibrary;

// G.723.1 at 6.3 kbit/s through libavcodec, 30 ms frames of 24 bytes. The
// library's encoder has no Annex A: with it asked for, the kit's voice
// activity decision stands in, and a silent frame goes out as a 4-byte silence
// description made of the last speech frame's spectrum (its LSP indices) and
// the frame's own level, then nothing until the next refresh.
class G723Encoder final : public SpeechEncoder {
  public:
    explicit G723Encoder(bool annex_a);
    ~G723Encoder() override;
    G723Encoder(const G723Encoder&) = delete;
    G723Encoder& operator=(const G723Encoder&) = delete;
    bool Valid() const { return m_context != nullptr; }

    int FrameSamples() const override { return 240; }
    int SpeechFrameBytes() const override { return 24; }
    bool OwnSilence() const override { return m_annex_a; }
    int Encode(const std::int16_t* samples, bool speech, std::uint8_t* out) override;

  private:
    int EncodeSpeech(const std::int16_t* samples, std::uint8_t* out);
    int Describe(const std::int16_t* samples, std::uint8_t* out);

    const AvLibrary* m_av = nullptr;
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    bool m_annex_a;
    std::uint8_t m_last_speech[24] = {};
    int m_silent_frames = 0;
};

// Frames of any of the four types (24, 20, 4 or 1 bytes, told by the first
// byte); gaps after a silence description are filled with the decoder's
// comfort noise.
class G723Decoder final : public SpeechDecoder {
  public:
    G723Decoder();
    ~G723Decoder() override;
    G723Decoder(const G723Decoder&) = delete;
    G723Decoder& operator=(const G723Decoder&) = delete;
    bool Valid() const { return m_context != nullptr; }

    int Decode(const std::uint8_t* payload, std::size_t length, std::int16_t* out,
               int capacity) override;
    bool InSilence() const override { return m_silence; }
    bool FillSilence(std::int16_t* out, int count) override;

  private:
    int DecodeFrame(const std::uint8_t* frame, std::size_t length, std::int16_t* out, int capacity);

    const AvLibrary* m_av = nullptr;
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    bool m_silence = false;
    std::int16_t m_spare[240] = {};
    int m_spare_count = 0;
};

}  // namespace voicekit
