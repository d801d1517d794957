/*
 * Wraps bcg729 encoder and decoder channels behind the kit's speech interfaces. The decoder splits
 * a payload into 10-byte frames and an optional trailing 2-byte SID. After a SID, FillSilence
 * pulls erased frames from the same channel and hands their noise out in any count.
 */
#include "codecs/g729_codec.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include <algorithm>

namespace voicekit {

namespace {
constexpr int kFrameSamples = 80;
constexpr std::size_t kFrameBytes = 10;
constexpr std::size_t kSidBytes = 2;
}  // namespace

G729Encoder::G729Encoder(bool annex_b)
    : m_state(initBcg729EncoderChannel(annex_b ? 1 : 0)), m_annex_b(annex_b) {}

G729Encoder::~G729Encoder() {
    if (m_state != nullptr) closeBcg729EncoderChannel(m_state);
}

// The speech flag is ignored: bcg729 reports 10, 2 or 0 bytes through length, using its own
// detection when Annex B is on.
int G729Encoder::Encode(const std::int16_t* samples, bool, std::uint8_t* out) {
    std::uint8_t length = 0;
    bcg729Encoder(m_state, samples, out, &length);
    return length;
}

G729Decoder::G729Decoder() : m_state(initBcg729DecoderChannel()) {}

G729Decoder::~G729Decoder() {
    if (m_state != nullptr) closeBcg729DecoderChannel(m_state);
}

int G729Decoder::Decode(const std::uint8_t* payload, std::size_t length, std::int16_t* out,
                        int capacity) {
    int written = 0;
    std::size_t at = 0;
    while (length - at >= kFrameBytes && written + kFrameSamples <= capacity) {
        bcg729Decoder(m_state, payload + at, kFrameBytes, 0, 0, 0, out + written);
        at += kFrameBytes;
        written += kFrameSamples;
        m_silence = false;
    }
    // Only an exact 2-byte remainder counts as a SID: 22 bytes give two frames and a SID (240
    // samples), while 25 bytes give two frames and drop the last 5.
    if (length - at == kSidBytes && written + kFrameSamples <= capacity) {
        bcg729Decoder(m_state, payload + at, kSidBytes, 0, 1, 0, out + written);
        written += kFrameSamples;
        m_silence = true;
    }
    // Drops noise buffered from the previous gap, so the next gap starts with a frame made from
    // this payload's decoder state.
    m_spare_count = 0;
    return written;
}

bool G729Decoder::FillSilence(std::int16_t* out, int count) {
    if (!m_silence) return false;
    while (count > 0) {
        if (m_spare_count == 0) {
            // No frame: the decoder goes on with the noise of the last SID.
            bcg729Decoder(m_state, nullptr, 0, 1, 1, 0, m_spare);
            m_spare_count = kFrameSamples;
        }
        const int take = std::min(count, m_spare_count);
        // Unread samples are the tail of m_spare: asking for 100 takes 80 from one frame and 20
        // from the next, leaving 60 for the next call.
        std::copy(m_spare + kFrameSamples - m_spare_count,
                  m_spare + kFrameSamples - m_spare_count + take, out);
        out += take;
        count -= take;
        m_spare_count -= take;
    }
    return true;
}

}  // namespace voicekit
