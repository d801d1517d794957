/*
 * Adapts the iLBC encoder and decoder to the kit's interfaces. The encoder writes one frame of its
 * configured size whether or not the frame is speech. The decoder picks 20 or 30 ms frames from
 * the payload size, and Conceal reuses that decoder, so it writes nothing before a first payload.
 */
#include "codecs/ilbc_codec.h"

namespace voicekit {

namespace {
constexpr std::size_t kBytes20 = 38;
constexpr std::size_t kBytes30 = 50;
}  // namespace

int IlbcEncoder::Encode(const std::int16_t* samples, bool, std::uint8_t* out) {
    m_encoder.Encode(samples, out);
    return m_encoder.FrameMode().bytes;
}

int IlbcDecoder::Decode(const std::uint8_t* payload, std::size_t length, std::int16_t* out,
                        int capacity) {
    std::size_t frame_bytes = 0;
    // The 50-byte size is tried first, so a length both sizes divide, such as 950, reads as 19
    // frames of 30 ms; 76 bytes fail that test and become two 38-byte frames; any other length
    // decodes nothing.
    if (length > 0 && length % kBytes30 == 0) {
        frame_bytes = kBytes30;
    } else if (length > 0 && length % kBytes20 == 0) {
        frame_bytes = kBytes20;
    } else {
        return 0;
    }
    // A new decoder is made on the first payload and whenever the frame length changes, which
    // discards the old decoder's state.
    if (!m_decoder || m_decoder->FrameBytes() != static_cast<int>(frame_bytes)) {
        m_decoder = std::make_unique<ilbc::Decoder>(frame_bytes == kBytes20 ? 20 : 30);
    }
    if (!m_decoder->Ready()) return 0;
    const int samples = m_decoder->FrameSamples();
    int written = 0;
    for (std::size_t at = 0; at < length && written + samples <= capacity; at += frame_bytes) {
        m_decoder->Decode(payload + at, frame_bytes, out + written);
        written += samples;
    }
    return written;
}

int IlbcDecoder::Conceal(int packets, std::int16_t* out, int capacity) {
    if (!m_decoder || !m_decoder->Ready()) return 0;
    const int samples = m_decoder->FrameSamples();
    int written = 0;
    for (int i = 0; i < packets && written + samples <= capacity; ++i) {
        m_decoder->Conceal(out + written);
        written += samples;
    }
    return written;
}

}  // namespace voicekit
