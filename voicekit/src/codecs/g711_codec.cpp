/*
 * Wraps the G.711 tables as the kit's speech encoder and decoder. A frame is always 80 samples
 * encoded to 80 bytes. Decoding turns each payload byte into one sample, as many as fit.
 */
#include "codecs/g711_codec.h"

#include <algorithm>

#include "dsp/g711.h"

namespace voicekit {

// The speech flag is ignored. Every frame is sent in full, so there is no silence handling here.
int G711Encoder::Encode(const std::int16_t* samples, bool, std::uint8_t* out) {
    if (m_alaw) {
        g711::EncodeAlaw(samples, kFrame, out);
    } else {
        g711::EncodeUlaw(samples, kFrame, out);
    }
    return kFrame;
}

int G711Decoder::Decode(const std::uint8_t* payload, std::size_t length, std::int16_t* out,
                        int capacity) {
    // G.711 has one byte per sample, so the sample count is the byte count, clamped to the
    // caller's room.
    const std::size_t count = std::min<std::size_t>(length, static_cast<std::size_t>(capacity));
    if (m_alaw) {
        g711::DecodeAlaw(payload, count, out);
    } else {
        g711::DecodeUlaw(payload, count, out);
    }
    return static_cast<int>(count);
}

}  // namespace voicekit
