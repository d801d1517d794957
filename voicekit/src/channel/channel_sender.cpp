/*
 * Turns the audio thread's frames into outgoing RTP packets. ProcessFrame downsamples each frame
 * to the codec rate and gathers codec frames. EncodeFrame packs encoded frames into a packet, and
 * FinishPacket sends the packet or a comfort-noise packet in its place. While telephone events are
 * queued, SendEventPacket takes over the send path through telev. The RTP timestamp, marker and
 * silence state are shared by all of these paths, and SetCodec and SetVad reopen the encoder,
 * which throws away any half-built frame and packet.
 */
#include "channel/channel_sender.h"

#include <algorithm>
#include <random>

#include "audio/frame.h"
#include "channel/playout_buffer.h"
#include "dsp/comfort_noise.h"
#include "rtp/rtp_packet.h"

namespace voicekit {

namespace {
constexpr int kEventPacketMs = 10;
constexpr std::size_t kMaxPendingEvents = 16;
// While silent, the noise level is refreshed about once a second.
constexpr int kSilenceRefreshPackets = 50;
}  // namespace

// The sequence number and timestamp start at random values; the SSRC comes from the caller.
ChannelSender::ChannelSender(std::uint32_t ssrc) : m_ssrc(ssrc), m_down(kInternalRate, kCodecRate) {
    std::random_device random;
    m_seq = static_cast<std::uint16_t>(random());
    m_timestamp = random();
    telev_alloc(&m_telev, kEventPacketMs);
    m_event_buffer = mbuf_alloc(16);
    OpenEncoder();
}

ChannelSender::~ChannelSender() {
    mem_deref(m_telev);
    mem_deref(m_event_buffer);
}

// `changed` also reopens iLBC when only the packet size differs, because its frame mode depends on
// the packet size.
void ChannelSender::SetCodec(CodecKind kind, int payload_type, int packet_samples) {
    // iLBC's frame length follows the packet size.
    const bool changed =
        kind != m_codec || (kind == CodecKind::kIlbc && packet_samples != m_packet_samples);
    m_codec = kind;
    m_payload_type = payload_type;
    // This is compared before m_packet_samples is overwritten, so a new packet size drops the
    // partly filled packet.
    if (packet_samples != m_packet_samples) StartNewPacket();
    m_packet_samples = packet_samples;
    if (changed) OpenEncoder();
}

void ChannelSender::SetVad(bool enabled) {
    if (enabled == m_vad) return;
    m_vad = enabled;
    // G.729's Annex B lives in its encoder.
    if (m_codec == CodecKind::kG729) OpenEncoder();
}

// The buffered frame and packet were built for the previous encoder, so both are reset here.
void ChannelSender::OpenEncoder() {
    m_encoder = MakeSpeechEncoder(m_codec, m_vad, m_packet_samples);
    StartNewFrame();
    StartNewPacket();
}

// A codec whose frames last several ticks encodes on one of them: each
// channel starts its frames on a tick of its own (by its SSRC), so that the
// kit's channels do not all encode on the same tick. The lead is silence.
void ChannelSender::StartNewFrame() {
    m_frame_fill = 0;
    const int ticks = m_encoder ? m_encoder->FrameSamples() / kCodecFrameSamples : 1;
    // Example: the encoder frame spans 3 ticks and the SSRC modulo 3 is 2. Two ticks of zeros lead
    // the frame, and its timestamp is moved back by two ticks, so the real samples keep their true
    // timestamps.
    if (ticks <= 1) return;
    const int lead =
        static_cast<int>(m_ssrc % static_cast<std::uint32_t>(ticks)) * kCodecFrameSamples;
    std::fill(m_frame_linear, m_frame_linear + lead, 0);
    m_frame_fill = lead;
    m_frame_speech = false;
    m_frame_timestamp = m_timestamp - static_cast<std::uint32_t>(lead);
}

void ChannelSender::StartNewPacket() {
    m_packet_fill = 0;
    m_packet_bytes = 0;
    m_packet_speech = false;
}

// The length becomes a whole number of 10 ms packets, rounded down: 95 ms gives 9 packets. Below
// 10 ms it gives 0, so the end is queued on the first poll. The call returns false once 16 events
// are waiting.
bool ChannelSender::QueueEvent(int event, int length_ms, int attenuation_db) {
    if (m_events.size() >= kMaxPendingEvents) return false;
    m_events.push_back({event, length_ms / kEventPacketMs, attenuation_db});
    return true;
}

void ChannelSender::Restart() {
    m_marker_next = true;
    StartNewFrame();
    StartNewPacket();
}

// While events are pending, each packet carries one tick.
int ChannelSender::PacketFrames() const {
    if (!m_events.empty()) return 1;
    return std::max(m_packet_samples / kCodecFrameSamples, 1);
}

SenderCounters ChannelSender::Counters() const {
    return {m_packets_sent.load(), m_octets_sent.load(), m_last_timestamp.load()};
}

// Only payload bytes are added to the octet count, not the header. The counters are atomics so
// that Counters can read them from another thread.
void ChannelSender::Emit(bool marker, int payload_type, std::uint32_t timestamp,
                         const std::uint8_t* payload, std::size_t length, PacketOutput& output) {
    std::uint8_t packet[kRtpHeaderBytes + kMaxPacketBytes];
    const std::size_t size = BuildRtp(marker, static_cast<std::uint8_t>(payload_type), m_seq++,
                                      timestamp, m_ssrc, payload, length, packet, sizeof packet);
    if (size == 0) return;
    output.SendRtpPacket(packet, size);
    m_packets_sent.fetch_add(1, std::memory_order_relaxed);
    m_octets_sent.fetch_add(static_cast<std::uint32_t>(length), std::memory_order_relaxed);
    m_last_timestamp.store(timestamp, std::memory_order_relaxed);
}

void ChannelSender::SendEventPacket(PacketOutput& output) {
    // The first packet of an event stamps it with the current timestamp, which all its packets
    // reuse. Starting the event also discards any speech frame or packet in progress.
    if (!m_event_running) {
        const PendingEvent& next = m_events.front();
        telev_send(m_telev, next.event, false);
        m_event_running = true;
        m_event_polls = 0;
        m_event_end_queued = false;
        m_event_timestamp = m_timestamp;
        StartNewFrame();
        StartNewPacket();
    }
    const PendingEvent& current = m_events.front();
    // The end goes into telev's queue just before the last packet of the
    // wanted length, so that this packet's duration is the final one.
    if (!m_event_end_queued && m_event_polls >= current.packets - 1) {
        telev_send(m_telev, 0, true);
        m_event_end_queued = true;
    }
    m_event_buffer->pos = m_event_buffer->end = 0;
    bool marker = false;
    if (telev_poll(m_telev, &marker, m_event_buffer) == 0) {
        ++m_event_polls;
        std::uint8_t* payload = m_event_buffer->buf;
        // In the RFC 4733 payload this keeps the end bit, clears the reserved bit and writes the
        // attenuation into the 6-bit volume field.
        payload[1] =
            static_cast<std::uint8_t>((payload[1] & 0x80) | (current.attenuation_db & 0x3F));
        Emit(marker, m_event_payload_type, m_event_timestamp, payload, m_event_buffer->end, output);
        return;
    }
    // telev is idle again: the event and its end packets are out.
    m_events.pop_front();
    m_event_running = false;
    m_marker_next = true;
    if (!m_events.empty()) SendEventPacket(output);
}

void ChannelSender::ProcessFrame(const std::int16_t* frame, bool speech, PacketOutput& output) {
    std::int16_t narrow[kCodecFrameSamples];
    // The resampler runs on every tick, even when its output is not used.
    m_down.Process(frame, kFrameSamples, narrow, kCodecFrameSamples);
    if (!m_events.empty()) {
        SendEventPacket(output);
        // The timestamp advances every tick on every path, so the RTP timeline follows real time
        // through events and through a missing encoder.
        m_timestamp += kCodecFrameSamples;
        return;
    }
    if (!m_encoder) {
        m_timestamp += kCodecFrameSamples;
        return;
    }
    if (m_frame_fill == 0) {
        m_frame_timestamp = m_timestamp;
        m_frame_speech = false;
    }
    std::copy(narrow, narrow + kCodecFrameSamples, m_frame_linear + m_frame_fill);
    m_frame_fill += kCodecFrameSamples;
    m_frame_speech = m_frame_speech || speech;
    m_timestamp += kCodecFrameSamples;
    if (m_frame_fill >= m_encoder->FrameSamples()) EncodeFrame(output);
}

void ChannelSender::EncodeFrame(PacketOutput& output) {
    const int samples = m_frame_fill;
    m_frame_fill = 0;
    if (m_packet_fill == 0) m_packet_timestamp = m_frame_timestamp;
    if (m_packet_fill + samples > kMaxPacketSamples ||
        m_packet_bytes + m_encoder->SpeechFrameBytes() > kMaxPacketBytes) {
        StartNewPacket();
        m_packet_timestamp = m_frame_timestamp;
    }
    const int bytes = m_encoder->Encode(m_frame_linear, m_frame_speech, m_packet + m_packet_bytes);
    std::copy(m_frame_linear, m_frame_linear + samples, m_packet_linear + m_packet_fill);
    m_packet_fill += samples;
    m_packet_speech = m_packet_speech || m_frame_speech;
    // A short result from a codec with its own silence is a silence description or nothing. Either
    // one closes the packet. The marker flags a packet that was in silence but holds earlier
    // speech frames.
    if (m_encoder->OwnSilence() && bytes < m_encoder->SpeechFrameBytes()) {
        // The codec's own silence: a description ends the packet, and a
        // frame not sent ends it too, so that the next starts on time.
        m_packet_bytes += bytes;
        if (m_packet_bytes > 0) {
            const bool marker = m_marker_next || (m_in_silence && m_packet_bytes > bytes);
            m_marker_next = false;
            Emit(marker, m_payload_type, m_packet_timestamp, m_packet,
                 static_cast<std::size_t>(m_packet_bytes), output);
        }
        m_in_silence = true;
        StartNewPacket();
        return;
    }
    m_packet_bytes += bytes;
    if (m_packet_fill >= m_packet_samples) FinishPacket(output);
}

void ChannelSender::FinishPacket(PacketOutput& output) {
    const int samples = m_packet_fill;
    const int bytes = m_packet_bytes;
    const bool speech = m_packet_speech;
    StartNewPacket();
    // With VAD on and no codec silence, a silent packet is replaced by a 1-byte noise level. It is
    // sent when silence starts and again after 50 more silent packets; the packets between send
    // nothing.
    if (m_vad && !m_encoder->OwnSilence() && !speech) {
        if (!m_in_silence || ++m_silent_packets >= kSilenceRefreshPackets) {
            const std::uint8_t level = NoiseLevelDbov(m_packet_linear, samples);
            Emit(false, m_cn_payload_type, m_packet_timestamp, &level, 1, output);
            m_in_silence = true;
            m_silent_packets = 0;
        }
        return;
    }
    // The first speech packet after silence carries the marker.
    const bool marker = m_marker_next || m_in_silence;
    m_marker_next = false;
    m_in_silence = false;
    Emit(marker, m_payload_type, m_packet_timestamp, m_packet, static_cast<std::size_t>(bytes),
         output);
}

}  // namespace voicekit
