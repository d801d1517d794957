/*
 * Decodes iLBC frames with libavcodec's decoder, reached through OpenAvLibrary. The constructor
 * opens the codec for one frame size and primes it. Run sends one packet and takes one frame back,
 * and both Decode and Conceal go through it. Any setup step that fails leaves m_context null, so
 * Ready() is false and every call conceals to zeros.
 */
#include "dsp/ilbc/decoder.h"

#include <algorithm>
#include <cstring>

#include "dsp/av_library.h"
#include "dsp/ilbc/encoder.h"

namespace voicekit::ilbc {

namespace {
constexpr int kPrimingFrames = 2;
}  // namespace

// 20 ms means 160 samples in 38 bytes; any other value gets the 30 ms sizes.
Decoder::Decoder(int frame_ms)
    : m_av(OpenAvLibrary()),
      m_samples(frame_ms == 20 ? 160 : 240),
      m_bytes(frame_ms == 20 ? 38 : 50) {
    if (m_av == nullptr) return;
    const AVCodec* codec = m_av->avcodec_find_decoder(AV_CODEC_ID_ILBC);
    if (codec == nullptr) return;
    AVCodecContext* context = m_av->avcodec_alloc_context3(codec);
    if (context == nullptr) return;
    context->sample_rate = 8000;
    context->block_align = m_bytes;
    m_av->av_channel_layout_default(&context->ch_layout, 1);
    m_packet = m_av->av_packet_alloc();
    m_frame = m_av->av_frame_alloc();
    if (m_packet == nullptr || m_frame == nullptr ||
        m_av->avcodec_open2(context, codec, nullptr) < 0) {
        m_av->avcodec_free_context(&context);
        return;
    }
    // Set before priming, because Run does nothing while m_context is null.
    m_context = context;
    // Settle the decoder on a few frames of coded silence: from its initial
    // state its first frame can burst to full scale.
    Encoder quiet(frame_ms);
    const std::int16_t silence[kMaxBlock] = {};
    std::uint8_t frame[50];
    std::int16_t discard[kMaxBlock];
    for (int i = 0; i < kPrimingFrames; ++i) {
        quiet.Encode(silence, frame);
        Run(frame, discard);
    }
}

Decoder::~Decoder() {
    if (m_av == nullptr) return;
    m_av->avcodec_free_context(&m_context);
    m_av->av_packet_free(&m_packet);
    m_av->av_frame_free(&m_frame);
}

bool Decoder::Run(const std::uint8_t* frame, std::int16_t* out) {
    if (m_context == nullptr) return false;
    // The padding past the frame is zeroed, as libavcodec requires of packet data.
    std::uint8_t data[50 + AV_INPUT_BUFFER_PADDING_SIZE] = {};
    std::memcpy(data, frame, static_cast<std::size_t>(m_bytes));
    m_packet->data = data;
    m_packet->size = m_bytes;
    const int sent = m_av->avcodec_send_packet(m_context, m_packet);
    // The packet must not keep pointing at the stack buffer after this call.
    m_packet->data = nullptr;
    m_packet->size = 0;
    if (sent < 0 || m_av->avcodec_receive_frame(m_context, m_frame) < 0) return false;
    // A frame is copied out only if it has exactly this mode's sample count in 16-bit format.
    const bool fits = m_frame->nb_samples == m_samples && m_frame->format == AV_SAMPLE_FMT_S16;
    if (fits) std::memcpy(out, m_frame->data[0], static_cast<std::size_t>(m_samples) * 2);
    m_av->av_frame_unref(m_frame);
    return fits;
}

bool Decoder::Decode(const std::uint8_t* frame, std::size_t size, std::int16_t* out) {
    if (size == static_cast<std::size_t>(m_bytes) && Run(frame, out)) return true;
    Conceal(out);
    return false;
}

void Decoder::Conceal(std::int16_t* out) {
    // A frame whose last bit is set tells the decoder to conceal from its
    // history instead of decoding.
    std::uint8_t lost[50] = {};
    // Sets bit 0 of the last byte, the bit UnpackFrame checks.
    lost[m_bytes - 1] = 1;
    // If even concealment fails, the output is silence.
    if (!Run(lost, out)) std::fill(out, out + m_samples, std::int16_t{0});
}

}  // namespace voicekit::ilbc
