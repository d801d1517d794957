#pragma once

#include "rtp/libre.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "channel/codec_table.h"
#include "codecs/speech_codec.h"
#include "dsp/dtmf_tone.h"
#include "dsp/resampler.h"
#include "rtp/rtcp_session.h"

namespace voicekit {

// Where a sender's finished RTP packets go.
class PacketOutput {
  public:
    virtual void SendRtpPacket(const std::uint8_t* data, std::size_t length) = 0;
    virtual ~PacketOutput() = default;
};

// A channel's send path: 16 kHz frames in, RTP packets out. Speech goes out
// in the send codec's packets; with VAD on, silence is replaced by an RFC 3389
// comfort-noise packet; telephone events (RFC 4733, libre telev) take the
// place of speech while they last. Settings change under the kit's frame
// lock, which the audio thread holds while it calls ProcessFrame.
class ChannelSender {
  public:
    static constexpr int kMaxPacketSamples = 720;  // 90 ms at 8 kHz
    static constexpr int kMaxPacketBytes = 800;

    explicit ChannelSender(std::uint32_t ssrc);
    ~ChannelSender();
    ChannelSender(const ChannelSender&) = delete;
    ChannelSender& operator=(const ChannelSender&) = delete;

    std::uint32_t Ssrc() const { return m_ssrc; }
    void SetCodec(CodecKind kind, int payload_type, int packet_samples);
    void SetComfortNoisePayloadType(int payload_type) { m_cn_payload_type = payload_type; }
    void SetVad(bool enabled);
    bool Vad() const { return m_vad; }
    void SetEventPayloadType(int payload_type) { m_event_payload_type = payload_type; }
    // Queues a telephone event; false when too many are waiting.
    bool QueueEvent(int event, int length_ms, int attenuation_db);
    // Starts a new talk spurt: the next packet carries the marker bit.
    void Restart();
    // The 10 ms frames that make the packet now being filled (telephone
    // events go out every frame).
    int PacketFrames() const;

    // One frame of kFrameSamples at 16 kHz and whether it holds speech.
    void ProcessFrame(const std::int16_t* frame, bool speech, PacketOutput& output);

    SenderCounters Counters() const;

  private:
    struct PendingEvent {
        int event;
        int packets;  // 10 ms packets before the end is sent
        int attenuation_db;
    };

    void SendEventPacket(PacketOutput& output);
    // After the codec or its silence handling changed.
    void OpenEncoder();
    void EncodeFrame(PacketOutput& output);
    void FinishPacket(PacketOutput& output);
    void StartNewPacket();
    void StartNewFrame();
    void Emit(bool marker, int payload_type, std::uint32_t timestamp, const std::uint8_t* payload,
              std::size_t length, PacketOutput& output);

    const std::uint32_t m_ssrc;
    std::uint16_t m_seq;
    std::uint32_t m_timestamp;  // of the next 10 ms at the codec rate
    CodecKind m_codec = CodecKind::kPcmu;
    int m_payload_type = 0;
    int m_packet_samples = 160;
    int m_cn_payload_type = 13;
    int m_event_payload_type = 101;
    bool m_vad = false;

    Resampler m_down;
    std::unique_ptr<SpeechEncoder> m_encoder;
    // The codec frame being filled, at the codec rate.
    std::int16_t m_frame_linear[kMaxPacketSamples];
    int m_frame_fill = 0;
    bool m_frame_speech = false;
    std::uint32_t m_frame_timestamp = 0;
    // The packet being filled: its encoded frames and their samples.
    std::uint8_t m_packet[kMaxPacketBytes];
    int m_packet_bytes = 0;
    std::int16_t m_packet_linear[kMaxPacketSamples];
    int m_packet_fill = 0;  // samples the packet's frames cover
    std::uint32_t m_packet_timestamp = 0;
    bool m_packet_speech = false;
    bool m_marker_next = true;
    bool m_in_silence = false;
    int m_silent_packets = 0;

    std::deque<PendingEvent> m_events;
    telev* m_telev = nullptr;
    mbuf* m_event_buffer = nullptr;
    bool m_event_running = false;
    int m_event_polls = 0;
    bool m_event_end_queued = false;
    std::uint32_t m_event_timestamp = 0;

    std::atomic<std::uint32_t> m_packets_sent{0};
    std::atomic<std::uint32_t> m_octets_sent{0};
    std::atomic<std::uint32_t> m_last_timestamp{0};
};

}  // namespace voicekit
