#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/frame.h"
#include "audio/wav_source.h"
#include "channel/channel_sender.h"
#include "channel/codec_table.h"
#include "channel/playout_buffer.h"
#include "dsp/dtmf_tone.h"
#include "dsp/resampler.h"
#include "net/datagram_socket.h"
#include "rtp/receive_statistics.h"
#include "rtp/rtcp_session.h"
#include "voicekit/types.h"

namespace voicekit {

// One voice channel: its sockets, its send path, its receive path and what
// plays into its playout.
//
// Threads: API calls run under the kit's api mutex; whatever the audio path
// reads is changed only while the caller also holds the kit's frame lock (the
// audio thread holds it for each frame). The network thread touches only the
// socket slots (net mutex), the receive state (receive mutex), the playout
// buffer (its own lock) and the atomics. The RTP socket has one reader at a
// time: the network thread, or a device thread that wakes once a packet
// while the network thread has let go of it (IoLoop::RtpReleased).
class Channel final : private PacketOutput {
  public:
    Channel(int id, const DatagramSocket::HookSlot& hooks,
            const DatagramSocket::EncryptionSlot& encryption);
    ~Channel() override;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    int Id() const { return m_id; }

    // --- transport (api mutex) ---
    // 0, or an ErrorCode.
    int SetLocalReceiver(int rtp_port, int rtcp_port, const char* ip);
    int SetSendDestination(int rtp_port, const char* ip, int rtcp_port);
    bool HasDestination() const;
    int EnsureSockets();
    std::shared_ptr<DatagramSocket> RtpSocket() const;
    std::shared_ptr<DatagramSocket> RtcpSocket() const;

    // --- state flags ---
    void SetListening(bool on) { m_listening = on; }
    bool Listening() const { return m_listening; }
    void SetPlaying(bool on) { m_playing = on; }
    bool Playing() const { return m_playing; }
    void SetSending(bool on);
    bool Sending() const { return m_sending; }
    void SetMute(bool on) { m_mute = on; }
    bool Mute() const { return m_mute; }
    void SetRtcp(bool on) { m_rtcp_enabled = on; }
    bool Rtcp() const { return m_rtcp_enabled; }
    void SetCname(const std::string& cname);
    void SetEncryption(bool on) { m_encrypt = on; }
    void SetConference(bool on) { m_conference = on; }
    bool InConference() const { return m_conference; }
    // Gain on what the channel receives, 0.0 to 10.0.
    void SetOutputScaling(float scaling) { m_output_scaling = scaling; }
    float OutputScaling() const { return m_output_scaling; }
    // Any thread: the speech level (0-9) of the last frame played out.
    unsigned OutputLevel() const { return m_output_level.load(std::memory_order_relaxed); }

    // --- codecs and events (frame lock) ---
    ChannelSender& Sender() { return m_sender; }
    void SetReceivePayloadType(CodecKind kind, int payload_type);
    void QueueInbandTone(int event, int length_ms, int attenuation_db);
    void QueueFeedbackTone(int event, int length_ms, int attenuation_db);

    // --- local play and hooks (frame lock) ---
    void PlayFile(std::unique_ptr<WavSource> source, float scaling);
    void PlayStream(InStream* stream, float scaling);
    void StopPlaying();
    bool PlayingFile() const { return m_file != nullptr || m_stream != nullptr; }
    void SetPlayoutRecorder(OutStream* stream) { m_playout_recorder = stream; }
    void SetPlayoutHook(MediaProcess* hook) { m_playout_hook = hook; }
    void SetRecordingHook(MediaProcess* hook) { m_recording_hook = hook; }

    // --- audio thread, frame lock held ---
    void ProduceSend(const std::int16_t* microphone, bool speech);
    // Writes the channel's playout frame; false when the channel does not play.
    bool ProducePlayout(std::int16_t* frame);
    // What ProducePlayout last took from the far end (no local sounds), or
    // null when the channel did not play that frame.
    const std::int16_t* Received() const { return m_has_received ? m_received : nullptr; }

    // --- network thread (or the device's, for RTP) ---
    // Media is taken from the far end's address, at any port of it (a far
    // end behind a NAT, or one that does not send from the port it receives
    // on, sends from another), wherever the far end is. A far end on this
    // machine is also taken from the machine's other addresses, but only
    // from the ports it negotiated: the kernel, not the far end, picks the
    // source address by the route toward ours, and any program here shares
    // those addresses. Whatever else arrives is counted and dropped, as is
    // everything before a destination is set.
    // arrival_us: when it came, on the monotonic clock (now when negative).
    void OnDatagram(bool rtcp, const std::uint8_t* data, std::size_t length,
                    const sockaddr_in& source, std::int64_t arrival_us = -1);
    // Takes what waits on one of this channel's sockets (a bounded number of
    // datagrams, kBatch at a time, into batch) and handles each.
    static constexpr int kBatch = 8;
    void ReceiveWaiting(DatagramSocket& socket, bool rtcp, DatagramSocket::Received* batch);
    std::uint32_t RefusedPackets() const { return m_refused_packets.load(); }
    // Sends a report when one is due; answers the milliseconds until the next.
    int ServiceRtcp(std::int64_t now_ms);
    // The channel goes: an RTCP BYE to the peer, when RTCP ran on it.
    void SendRtcpBye();

    CallStatistics Statistics() const;
    PlayoutBuffer::Counters PlayoutCounters() const { return m_playout.GetCounters(); }

  private:
    void SendRtpPacket(const std::uint8_t* data, std::size_t length) override;
    void OnRtp(const std::uint8_t* data, std::size_t length, std::int64_t arrival_us);
    bool FromFarEnd(const sockaddr_in& source) const;
    // The kit's packet encryption when this channel has it on, else null.
    Encryption* ActiveEncryption() const;
    void Send(DatagramSocket& socket, bool rtcp, const std::uint8_t* data, std::size_t length,
              const sockaddr_in& destination);

    const int m_id;
    const DatagramSocket::HookSlot& m_hooks;
    const DatagramSocket::EncryptionSlot& m_encryption;
    std::atomic<bool> m_encrypt{false};

    mutable std::mutex m_net_mutex;
    std::shared_ptr<DatagramSocket> m_rtp_socket;
    std::shared_ptr<DatagramSocket> m_rtcp_socket;
    sockaddr_in m_rtp_destination{};
    sockaddr_in m_rtcp_destination{};
    bool m_has_destination = false;
    // When the far end is this machine: every address of it.
    bool m_far_end_on_this_machine = false;
    std::vector<in_addr_t> m_far_end_addresses;
    std::atomic<std::uint32_t> m_refused_packets{0};

    std::atomic<bool> m_listening{false};
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_sending{false};
    std::atomic<bool> m_mute{false};
    std::atomic<bool> m_rtcp_enabled{true};
    std::atomic<bool> m_conference{false};
    std::atomic<float> m_output_scaling{1.0f};
    std::atomic<unsigned> m_output_level{0};
    std::int16_t m_received[kFrameSamples] = {};
    bool m_has_received = false;

    ChannelSender m_sender;
    Resampler m_up;
    DtmfTone m_inband_tone;
    DtmfTone m_feedback_tone;

    struct HeldPacket {
        rtp_header header{};
        CodecKind kind = CodecKind::kNone;
        std::size_t length = 0;
        std::int64_t arrival_us = 0;
        bool played = false;  // put in the playout buffer on arrival
        std::uint8_t payload[1024];
    };

    mutable std::mutex m_receive_mutex;
    HeldPacket m_held;  // a new source's first packet, while on probation
    bool m_has_held = false;
    std::array<CodecKind, 128> m_receive_map{};
    ReceiveStatistics m_receive_statistics;
    telev* m_telev_receiver = nullptr;
    std::uint32_t m_bytes_received = 0;
    std::uint32_t m_packets_received = 0;
    PlayoutBuffer m_playout;

    std::mutex m_rtcp_mutex;
    RtcpSession m_rtcp;
    std::int64_t m_next_rtcp_ms = 0;
    std::uint32_t m_packets_at_last_report = 0;

    std::unique_ptr<WavSource> m_file;
    InStream* m_stream = nullptr;
    float m_file_scaling = 1.0f;
    OutStream* m_playout_recorder = nullptr;
    MediaProcess* m_playout_hook = nullptr;
    MediaProcess* m_recording_hook = nullptr;
};

}  // namespace voicekit
