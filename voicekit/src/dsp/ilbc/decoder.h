#pragma once

#include <cstddef>
#include <cstdint>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace voicekit {
struct AvLibrary;
}

namespace voicekit::ilbc {

// iLBC decoding through libavcodec's decoder, with its concealment of a lost
// frame.
class Decoder {
  public:
    explicit Decoder(int frame_ms);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool Ready() const { return m_context != nullptr; }
    int FrameSamples() const { return m_samples; }
    int FrameBytes() const { return m_bytes; }
    // One frame of FrameBytes() in, FrameSamples() samples out; false when the
    // frame is not of this mode's size or does not decode (out is then
    // concealed).
    bool Decode(const std::uint8_t* frame, std::size_t size, std::int16_t* out);
    // Fills the place of a frame that never came.
    void Conceal(std::int16_t* out);

  private:
    bool Run(const std::uint8_t* frame, std::int16_t* out);

    const AvLibrary* m_av;
    int m_samples;
    int m_bytes;
    AVCodecContext* m_context = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
};

}  // namespace voicekit::ilbc
