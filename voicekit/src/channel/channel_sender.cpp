#include "channel/channel_sender.h"

#include <random>

#include "audio/frame.h"
#include "channel/playout_buffer.h"
#include "dsp/comfort_noise.h"
#include "dsp/g711.h"
#include "rtp/rtp_packet.h"

namespace voicekit {

namespace {
constexpr int kEventPacketMs = 10;
constexpr std::size_t kMaxPendingEvents = 16;
// While silent, the noise level is refreshed about once a second.
constexpr int kSilenceRefreshPackets = 50;
}  // namespace

ChannelSender::ChannelSender(std::uint32_t ssrc) : m_ssrc(ssrc), m_down(kInternalRate, kCodecRate) {
    std::random_device random;
    m_seq = static_cast<std::uint16_t>(random());
    m_timestamp = random();
    telev_alloc(&m_telev, kEventPacketMs);
    m_event_buffer = mbuf_alloc(16);
}

ChannelSender::~ChannelSender() {
    mem_deref(m_telev);
    mem_deref(m_event_buffer);
}

void ChannelSender::SetCodec(CodecKind kind, int payload_type, int packet_samples) {
    m_codec = kind;
    m_payload_type = payload_type;
    if (packet_samples != m_packet_samples) m_packet_fill = 0;
    m_packet_samples = packet_samples;
    // iLBC's frame length follows the packet size: 20 or 30 ms.
    const int frame_ms = packet_samples / (kCodecRate / 1000);
    if (kind != CodecKind::kIlbc) {
        m_ilbc.reset();
    } else if (!m_ilbc || m_ilbc->FrameMode().ms != frame_ms) {
        m_ilbc = std::make_unique<ilbc::Encoder>(frame_ms);
    }
}

bool ChannelSender::QueueEvent(int event, int length_ms, int attenuation_db) {
    if (m_events.size() >= kMaxPendingEvents) return false;
    m_events.push_back({event, length_ms / kEventPacketMs, attenuation_db});
    return true;
}

void ChannelSender::Restart() {
    m_marker_next = true;
    m_packet_fill = 0;
}

SenderCounters ChannelSender::Counters() const {
    return {m_packets_sent.load(), m_octets_sent.load(), m_last_timestamp.load()};
}

void ChannelSender::Emit(bool marker, int payload_type, std::uint32_t timestamp,
                         const std::uint8_t* payload, std::size_t length, PacketOutput& output) {
    std::uint8_t packet[kRtpHeaderBytes + 512];
    const std::size_t size = BuildRtp(marker, static_cast<std::uint8_t>(payload_type), m_seq++,
                                      timestamp, m_ssrc, payload, length, packet, sizeof packet);
    if (size == 0) return;
    output.SendRtpPacket(packet, size);
    m_packets_sent.fetch_add(1, std::memory_order_relaxed);
    m_octets_sent.fetch_add(static_cast<std::uint32_t>(length), std::memory_order_relaxed);
    m_last_timestamp.store(timestamp, std::memory_order_relaxed);
}

void ChannelSender::SendEventPacket(PacketOutput& output) {
    if (!m_event_running) {
        const PendingEvent& next = m_events.front();
        telev_send(m_telev, next.event, false);
        m_event_running = true;
        m_event_polls = 0;
        m_event_end_queued = false;
        m_event_timestamp = m_timestamp;
        m_packet_fill = 0;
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
    m_down.Process(frame, kFrameSamples, narrow, kCodecFrameSamples);
    if (!m_events.empty()) {
        SendEventPacket(output);
        m_timestamp += kCodecFrameSamples;
        return;
    }
    if (m_packet_fill == 0) {
        m_packet_timestamp = m_timestamp;
        m_packet_speech = false;
    }
    std::copy(narrow, narrow + kCodecFrameSamples, m_packet_linear + m_packet_fill);
    m_packet_fill += kCodecFrameSamples;
    m_packet_speech = m_packet_speech || speech;
    m_timestamp += kCodecFrameSamples;
    if (m_packet_fill >= m_packet_samples) FinishPacket(output);
}

void ChannelSender::FinishPacket(PacketOutput& output) {
    const int samples = m_packet_fill;
    m_packet_fill = 0;
    if (m_vad && !m_packet_speech) {
        if (!m_in_silence || ++m_silent_packets >= kSilenceRefreshPackets) {
            const std::uint8_t level = NoiseLevelDbov(m_packet_linear, samples);
            Emit(false, m_cn_payload_type, m_packet_timestamp, &level, 1, output);
            m_in_silence = true;
            m_silent_packets = 0;
        }
        return;
    }
    const std::size_t length = EncodePacket(samples);
    const bool marker = m_marker_next || m_in_silence;
    m_marker_next = false;
    m_in_silence = false;
    Emit(marker, m_payload_type, m_packet_timestamp, m_packet, length, output);
}

std::size_t ChannelSender::EncodePacket(int samples) {
    const auto count = static_cast<std::size_t>(samples);
    switch (m_codec) {
        case CodecKind::kIlbc:
            m_ilbc->Encode(m_packet_linear, m_packet);
            return static_cast<std::size_t>(m_ilbc->FrameMode().bytes);
        case CodecKind::kPcma:
            g711::EncodeAlaw(m_packet_linear, count, m_packet);
            return count;
        default:
            g711::EncodeUlaw(m_packet_linear, count, m_packet);
            return count;
    }
}

}  // namespace voicekit
