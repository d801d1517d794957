/*
 * Runs G.723.1 through the loaded av library at 6.3 kbit/s, with 240-sample frames. With Annex A
 * on, the encoder sends nothing for silent frames except a 4-byte silence description on the first
 * silent frame and every 30th after it. The description is built by hand from the last speech
 * frame's LSP bits plus a gain index. The decoder splits a payload into frames by the type in each
 * frame's low two bits. After a silence frame it fills gaps by decoding one-byte untransmitted
 * frames, handing out their samples across calls.
 */
#include "codecs/g723_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/av_library.h"

namespace voicekit {

namespace {

constexpr int kFrameSamples = 240;
constexpr int kBitRate = 6300;
constexpr int kSidBytes = 4;
constexpr int kUntransmittedType = 3;
constexpr int kSidType = 2;
// A silence description is sent again after this many silent frames (0.9 s).
constexpr int kSidRefreshFrames = 30;

// Bytes of a frame by the type in the low two bits of its first byte.
constexpr int kFrameBytes[4] = {24, 20, 4, 1};

AVCodecContext* Open(const AvLibrary& av, const AVCodec* codec, bool encoder) {
    if (codec == nullptr) return nullptr;
    AVCodecContext* context = av.avcodec_alloc_context3(codec);
    if (context == nullptr) return nullptr;
    context->sample_rate = 8000;
    av.av_channel_layout_default(&context->ch_layout, 1);
    if (encoder) {
        context->sample_fmt = AV_SAMPLE_FMT_S16;
        context->bit_rate = kBitRate;
    }
    // On failure the context is freed, and avcodec_free_context nulls the pointer, so the caller
    // gets null.
    if (av.avcodec_open2(context, codec, nullptr) < 0) av.avcodec_free_context(&context);
    return context;
}

// The gain a silence description's 6-bit index stands for (G.723.1 Annex A's
// non-uniform quantiser of the excitation level).
int SidGain(int index) {
    // The quantiser has three segments with growing steps: index 15 gives 960, 16 gives 1024, 31
    // gives 2944, and 32 gives 3072. Index 63 is the maximum, 43 << 8 = 11008.
    if (index < 16) return index << 6;
    if (index < 32) return (index - 8) << 7;
    return (index - 20) << 8;
}

int SidGainIndex(const std::int16_t* samples) {
    double energy = 0;
    for (int i = 0; i < kFrameSamples; ++i) energy += double(samples[i]) * samples[i];
    const double rms = std::sqrt(energy / kFrameSamples);
    int best = 0;
    // This picks the index whose gain is nearest the frame's RMS level, and a tie keeps the lower
    // index. For an RMS of 1000, index 15 is 40 away and index 16 is 24 away, so the result is 16.
    for (int index = 1; index < 64; ++index) {
        if (std::abs(SidGain(index) - rms) < std::abs(SidGain(best) - rms)) best = index;
    }
    return best;
}

}  // namespace

G723Encoder::G723Encoder(bool annex_a) : m_av(OpenAvLibrary()), m_annex_a(annex_a) {
    if (m_av == nullptr) return;
    m_context = Open(*m_av, m_av->avcodec_find_encoder(AV_CODEC_ID_G723_1), true);
    m_frame = m_av->av_frame_alloc();
    m_packet = m_av->av_packet_alloc();
    if (m_context == nullptr || m_frame == nullptr || m_packet == nullptr) {
        m_av->avcodec_free_context(&m_context);
        return;
    }
    m_frame->nb_samples = kFrameSamples;
    m_frame->format = AV_SAMPLE_FMT_S16;
    m_frame->sample_rate = 8000;
    m_av->av_channel_layout_default(&m_frame->ch_layout, 1);
    if (m_av->av_frame_get_buffer(m_frame, 0) < 0) m_av->avcodec_free_context(&m_context);
}

G723Encoder::~G723Encoder() {
    if (m_av == nullptr) return;
    m_av->avcodec_free_context(&m_context);
    m_av->av_frame_free(&m_frame);
    m_av->av_packet_free(&m_packet);
}

int G723Encoder::Encode(const std::int16_t* samples, bool speech, std::uint8_t* out) {
    if (!m_annex_a || speech) {
        // Speech restarts the count, so the next silence opens with a description at once.
        m_silent_frames = 0;
        return EncodeSpeech(samples, out);
    }
    // Silent frames 0, 30, 60 and so on send a description. The rest return 0 bytes, which means
    // nothing is sent for them.
    return m_silent_frames++ % kSidRefreshFrames == 0 ? Describe(samples, out) : 0;
}

int G723Encoder::EncodeSpeech(const std::int16_t* samples, std::uint8_t* out) {
    if (m_av->av_frame_make_writable(m_frame) < 0) return 0;
    std::memcpy(m_frame->data[0], samples, sizeof(std::int16_t) * kFrameSamples);
    if (m_av->avcodec_send_frame(m_context, m_frame) < 0) return 0;
    int written = 0;
    if (m_av->avcodec_receive_packet(m_context, m_packet) == 0) {
        // Only a packet of the expected frame size is used. Any other size, or any library
        // failure, gives 0 bytes.
        if (m_packet->size == SpeechFrameBytes()) {
            std::memcpy(out, m_packet->data, static_cast<std::size_t>(m_packet->size));
            // This is kept so that later silence descriptions can reuse the spectral shape of the
            // last speech.
            std::memcpy(m_last_speech, m_packet->data, sizeof m_last_speech);
            written = m_packet->size;
        }
        m_av->av_packet_unref(m_packet);
    }
    return written;
}

// The frame type and the three LSP indices take the first 26 bits (least
// significant first) of both a speech frame and a silence description; the
// description's gain index follows in the next 6.
int G723Encoder::Describe(const std::int16_t* samples, std::uint8_t* out) {
    // The upper six bits of byte 0 are LSP bits and are kept, while the low two bits are set to
    // the description type.
    out[0] = static_cast<std::uint8_t>((m_last_speech[0] & ~3) | kSidType);
    out[1] = m_last_speech[1];
    out[2] = m_last_speech[2];
    // Bits 24 and 25 still belong to the LSP indices. The 6-bit gain index takes the byte's upper
    // six bits.
    out[3] = static_cast<std::uint8_t>((m_last_speech[3] & 3) | (SidGainIndex(samples) << 2));
    return kSidBytes;
}

G723Decoder::G723Decoder() : m_av(OpenAvLibrary()) {
    if (m_av == nullptr) return;
    m_context = Open(*m_av, m_av->avcodec_find_decoder(AV_CODEC_ID_G723_1), false);
    m_frame = m_av->av_frame_alloc();
    m_packet = m_av->av_packet_alloc();
    // When the context could not be opened, it is already null, and DecodeFrame's library calls
    // then get a null context.
    if (m_frame == nullptr || m_packet == nullptr) m_av->avcodec_free_context(&m_context);
}

G723Decoder::~G723Decoder() {
    if (m_av == nullptr) return;
    m_av->avcodec_free_context(&m_context);
    m_av->av_frame_free(&m_frame);
    m_av->av_packet_free(&m_packet);
}

int G723Decoder::DecodeFrame(const std::uint8_t* frame, std::size_t length, std::int16_t* out,
                             int capacity) {
    // The library reads a little past the end of what it is given.
    std::uint8_t padded[24 + AV_INPUT_BUFFER_PADDING_SIZE] = {};
    // The length is at most 24, the largest frame size in kFrameBytes. The rest of the buffer
    // stays zero as padding.
    std::memcpy(padded, frame, length);
    m_packet->data = padded;
    m_packet->size = static_cast<int>(length);
    const int sent = m_av->avcodec_send_packet(m_context, m_packet);
    // This detaches the packet from the stack buffer before the function returns.
    m_packet->data = nullptr;
    m_packet->size = 0;
    if (sent < 0) return 0;
    int written = 0;
    while (m_av->avcodec_receive_frame(m_context, m_frame) == 0) {
        const int count = std::min(m_frame->nb_samples, capacity - written);
        const bool s16 =
            m_frame->format == AV_SAMPLE_FMT_S16 || m_frame->format == AV_SAMPLE_FMT_S16P;
        // Only 16-bit output is copied, clamped to the room left.
        if (count > 0 && s16) {
            std::memcpy(out + written, m_frame->data[0], sizeof(std::int16_t) * count);
            written += count;
        }
        m_av->av_frame_unref(m_frame);
    }
    return written;
}

int G723Decoder::Decode(const std::uint8_t* payload, std::size_t length, std::int16_t* out,
                        int capacity) {
    int written = 0;
    std::size_t at = 0;
    // A new packet discards the spare silence samples that FillSilence had left over.
    m_spare_count = 0;
    // The loop stops when a frame's samples would no longer fit or the payload ends mid-frame. For
    // example, 24 bytes of type 0 followed by 4 bytes of type 2 give two frames, 480 samples.
    while (at < length && written + kFrameSamples <= capacity) {
        const int type = payload[at] & 3;
        const std::size_t size = static_cast<std::size_t>(kFrameBytes[type]);
        if (length - at < size) break;
        written += DecodeFrame(payload + at, size, out + written, capacity - written);
        // Only the packet's last frame decides whether gaps that follow are filled as silence.
        m_silence = type == kSidType || type == kUntransmittedType;
        at += size;
    }
    return written;
}

bool G723Decoder::FillSilence(std::int16_t* out, int count) {
    if (!m_silence) return false;
    while (count > 0) {
        if (m_spare_count == 0) {
            const std::uint8_t untransmitted = kUntransmittedType;
            // A one-byte type-3 frame makes the decoder produce its own noise for a frame without
            // data. A short result is replaced by zeros.
            if (DecodeFrame(&untransmitted, 1, m_spare, kFrameSamples) != kFrameSamples) {
                std::fill(m_spare, m_spare + kFrameSamples, 0);
            }
            m_spare_count = kFrameSamples;
        }
        // One 240-sample frame serves several pulls: an 80-sample request takes the first 80 and
        // leaves 160 for the next two.
        const int take = std::min(count, m_spare_count);
        std::copy(m_spare + kFrameSamples - m_spare_count,
                  m_spare + kFrameSamples - m_spare_count + take, out);
        out += take;
        count -= take;
        m_spare_count -= take;
    }
    return true;
}

}  // namespace voicekit
