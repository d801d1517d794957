/*
 * Carries one call's RTP session. It binds the sockets and holds the send destination. Microphone
 * frames go through ProduceSend into the sender, which sends packets back through SendRtpPacket
 * and Send, with optional encryption. ReceiveWaiting drains the sockets into OnDatagram, which
 * filters by source, decrypts, and passes RTCP to the RTCP session and RTP to OnRtp and the
 * playout buffer. ProducePlayout pulls, upsamples and mixes the playout frame, and ServiceRtcp
 * sends reports on a jittered timer. Sockets and destination are under m_net_mutex, the payload
 * map, statistics and held packet under m_receive_mutex, and the RTCP session under m_rtcp_mutex.
 * Sockets are copied out as shared_ptr, so sends run with no lock held.
 */
#include "channel/channel.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "audio/frame.h"
#include "dsp/levels.h"
#include "rtp/rtp_packet.h"
#include "voicekit/errors.h"

namespace voicekit {

namespace {

constexpr int kRtcpIntervalMs = 5000;
// Datagrams read from one socket at a turn, so that a flood on one channel
// cannot starve the others.
constexpr int kMaxReadsPerTurn = 64;

// A fresh random SSRC for each channel.
std::uint32_t RandomSsrc() {
    std::random_device random;
    return random();
}

bool ParseIpv4(const char* ip, in_addr& out) {
    // A null or empty ip means every local address (INADDR_ANY).
    if (ip == nullptr || *ip == '\0') {
        out.s_addr = htonl(INADDR_ANY);
        return true;
    }
    return inet_pton(AF_INET, ip, &out) == 1;
}

sockaddr_in MakeAddress(in_addr ip, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr = ip;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

bool IsLoopback(in_addr address) {
    return (ntohl(address.s_addr) >> 24) == 127;
}

// This machine's IPv4 addresses, loopback's whole block aside.
std::vector<in_addr_t> LocalAddresses() {
    std::vector<in_addr_t> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return addresses;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        addresses.push_back(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    }
    freeifaddrs(list);
    return addresses;
}

std::int64_t MonotonicUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void MixScaled(std::int16_t* into, const std::int16_t* add, int count, float scaling) {
    for (int i = 0; i < count; ++i) {
        // Saturating mix. For example, 30000 plus 10000 at scaling 1.0 gives 40000, which is
        // clamped to 32767.
        const int mixed = into[i] + static_cast<int>(add[i] * scaling);
        into[i] = static_cast<std::int16_t>(std::clamp(mixed, -32768, 32767));
    }
}

}  // namespace

Channel::Channel(int id, const DatagramSocket::HookSlot& hooks,
                 const DatagramSocket::EncryptionSlot& encryption)
    : m_id(id),
      m_hooks(hooks),
      m_encryption(encryption),
      m_sender(RandomSsrc()),
      m_up(kCodecRate, kInternalRate),
      m_rtcp(m_sender.Ssrc()) {
    // Payload types not named in the codec table map to kNone, and OnRtp drops their packets.
    m_receive_map.fill(CodecKind::kNone);
    for (std::size_t i = 0; i < CodecCount(); ++i) {
        const CodecEntry& entry = CodecAt(i);
        m_receive_map[static_cast<std::size_t>(entry.inst.pltype)] = entry.kind;
    }
    telev_alloc(&m_telev_receiver, 10);
}

Channel::~Channel() {
    mem_deref(m_telev_receiver);
}

int Channel::SetLocalReceiver(int rtp_port, int rtcp_port, const char* ip) {
    // A negative rtcp_port means the next port: RTP 5004 puts RTCP on 5005.
    if (rtcp_port < 0) rtcp_port = rtp_port + 1;
    in_addr address{};
    if (rtp_port <= 0 || rtp_port > 65535 || rtcp_port <= 0 || rtcp_port > 65535 ||
        rtcp_port == rtp_port || !ParseIpv4(ip, address)) {
        return kInvalidArgument;
    }
    {
        std::lock_guard lock(m_net_mutex);
        // Asking again for the bound address and ports keeps the existing sockets rather than
        // failing on ports they already hold.
        if (m_rtp_socket && m_rtcp_socket &&
            m_rtp_socket->Local().sin_port == htons(static_cast<std::uint16_t>(rtp_port)) &&
            m_rtcp_socket->Local().sin_port == htons(static_cast<std::uint16_t>(rtcp_port)) &&
            m_rtp_socket->Local().sin_addr.s_addr == address.s_addr) {
            return kNoError;
        }
    }
    std::shared_ptr<DatagramSocket> rtp =
        DatagramSocket::Bind(MakeAddress(address, rtp_port), m_hooks);
    if (!rtp) return kPortUnavailable;
    std::shared_ptr<DatagramSocket> rtcp =
        DatagramSocket::Bind(MakeAddress(address, rtcp_port), m_hooks);
    // Both sockets bind before either is swapped in. If the second bind fails, the first socket is
    // released and the old pair stays in use.
    if (!rtcp) return kPortUnavailable;
    std::lock_guard lock(m_net_mutex);
    m_rtp_socket = std::move(rtp);
    m_rtcp_socket = std::move(rtcp);
    return kNoError;
}

int Channel::EnsureSockets() {
    {
        std::lock_guard lock(m_net_mutex);
        if (m_rtp_socket) return kNoError;
    }
    in_addr any{};
    any.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the system pick an ephemeral port for each socket.
    std::shared_ptr<DatagramSocket> rtp = DatagramSocket::Bind(MakeAddress(any, 0), m_hooks);
    std::shared_ptr<DatagramSocket> rtcp = DatagramSocket::Bind(MakeAddress(any, 0), m_hooks);
    if (!rtp || !rtcp) return kSocketError;
    std::lock_guard lock(m_net_mutex);
    m_rtp_socket = std::move(rtp);
    m_rtcp_socket = std::move(rtcp);
    return kNoError;
}

int Channel::SetSendDestination(int rtp_port, const char* ip, int rtcp_port) {
    if (rtcp_port < 0) rtcp_port = rtp_port + 1;
    in_addr address{};
    if (rtp_port <= 0 || rtp_port > 65535 || rtcp_port <= 0 || rtcp_port > 65535 || ip == nullptr ||
        inet_pton(AF_INET, ip, &address) != 1) {
        return kInvalidArgument;
    }
    std::vector<in_addr_t> local = LocalAddresses();
    // A loopback or local destination means the far end is on this machine, so its packets may
    // come from any local address. The local list is kept for FromFarEnd.
    const bool same_host =
        IsLoopback(address) || std::find(local.begin(), local.end(), address.s_addr) != local.end();
    std::lock_guard lock(m_net_mutex);
    m_rtp_destination = MakeAddress(address, rtp_port);
    m_rtcp_destination = MakeAddress(address, rtcp_port);
    m_has_destination = true;
    m_far_end_on_this_machine = same_host;
    m_far_end_addresses = same_host ? std::move(local) : std::vector<in_addr_t>{};
    return kNoError;
}

bool Channel::HasDestination() const {
    std::lock_guard lock(m_net_mutex);
    return m_has_destination;
}

std::shared_ptr<DatagramSocket> Channel::RtpSocket() const {
    std::lock_guard lock(m_net_mutex);
    return m_rtp_socket;
}

std::shared_ptr<DatagramSocket> Channel::RtcpSocket() const {
    std::lock_guard lock(m_net_mutex);
    return m_rtcp_socket;
}

void Channel::SetSending(bool on) {
    // Only the off-to-on transition restarts the sender; setting on twice does not.
    if (on && !m_sending) m_sender.Restart();
    m_sending = on;
}

void Channel::SetCname(const std::string& cname) {
    std::lock_guard lock(m_rtcp_mutex);
    m_rtcp.SetCname(cname);
}

void Channel::SetReceivePayloadType(CodecKind kind, int payload_type) {
    std::lock_guard lock(m_receive_mutex);
    // A kind holds one payload type at a time. Its old mapping is cleared first, and a type
    // outside 0 to 127 leaves the kind unmapped.
    std::replace(m_receive_map.begin(), m_receive_map.end(), kind, CodecKind::kNone);
    if (payload_type >= 0 && payload_type < 128) {
        m_receive_map[static_cast<std::size_t>(payload_type)] = kind;
    }
}

void Channel::QueueInbandTone(int event, int length_ms, int attenuation_db) {
    // Length is converted to samples at 16 kHz: 100 ms gives 1600 samples.
    m_inband_tone =
        DtmfTone(event, attenuation_db, kInternalRate, length_ms * kInternalRate / 1000);
}

void Channel::QueueFeedbackTone(int event, int length_ms, int attenuation_db) {
    m_feedback_tone =
        DtmfTone(event, attenuation_db, kInternalRate, length_ms * kInternalRate / 1000);
}

void Channel::PlayFile(std::unique_ptr<WavSource> source, float scaling) {
    // A file and a stream are exclusive; starting one drops the other.
    m_stream = nullptr;
    m_file = std::move(source);
    m_file_scaling = scaling;
}

void Channel::PlayStream(InStream* stream, float scaling) {
    m_file.reset();
    m_stream = stream;
    m_file_scaling = scaling;
}

void Channel::StopPlaying() {
    m_file.reset();
    m_stream = nullptr;
}

void Channel::ProduceSend(const std::int16_t* microphone, bool speech) {
    std::int16_t frame[kFrameSamples];
    const bool mute = m_mute.load(std::memory_order_relaxed);
    if (mute) {
        std::fill(frame, frame + kFrameSamples, 0);
    } else {
        std::copy(microphone, microphone + kFrameSamples, frame);
    }
    if (m_inband_tone.Active()) {
        m_inband_tone.MixInto(frame, kFrameSamples);
        // A tone marks the frame as speech. Even so, a muted channel passes speech as false to the
        // sender.
        speech = true;
    }
    if (m_recording_hook != nullptr) {
        m_recording_hook->Process(m_id, frame, kFrameSamples, kInternalRate);
    }
    m_sender.ProcessFrame(frame, speech && !mute, *this);
}

bool Channel::ProducePlayout(std::int16_t* frame) {
    // Cleared first so that m_received is valid only when this call returns true.
    m_has_received = false;
    if (!m_playing.load(std::memory_order_relaxed)) {
        m_output_level.store(0, std::memory_order_relaxed);
        return false;
    }
    std::int16_t narrow[kCodecFrameSamples];
    m_playout.Pull(narrow, MonotonicUs());
    const int produced = m_up.Process(narrow, kCodecFrameSamples, frame, kFrameSamples);
    // Any shortfall from the upsampler becomes trailing silence.
    std::fill(frame + produced, frame + kFrameSamples, 0);
    ApplyGain(frame, kFrameSamples, m_output_scaling.load(std::memory_order_relaxed));
    if (m_playout_hook != nullptr)
        m_playout_hook->Process(m_id, frame, kFrameSamples, kInternalRate);
    // The far-end audio is copied before the feedback tone and local playback are mixed in.
    std::copy(frame, frame + kFrameSamples, m_received);
    m_has_received = true;
    if (m_feedback_tone.Active()) m_feedback_tone.MixInto(frame, kFrameSamples);
    std::int16_t local[kFrameSamples];
    if (m_file) {
        // On the file's end, the silence-padded frame is still mixed this time, and the file is
        // dropped.
        if (!m_file->Read(local, kFrameSamples)) m_file.reset();
        MixScaled(frame, local, kFrameSamples, m_file_scaling);
    } else if (m_stream != nullptr) {
        // Sizes are in bytes: 160 samples make 320 bytes. A read of 200 bytes gives 100 samples
        // and silence after them, and ends the stream.
        const int wanted = static_cast<int>(sizeof local);
        const int got = m_stream->Read(local, wanted);
        const int samples = std::clamp(got, 0, wanted) / 2;
        std::fill(local + samples, local + kFrameSamples, 0);
        if (got < wanted) m_stream = nullptr;
        MixScaled(frame, local, kFrameSamples, m_file_scaling);
    }
    if (m_playout_recorder != nullptr)
        m_playout_recorder->Write(frame, sizeof(std::int16_t) * kFrameSamples);
    m_output_level.store(SpeechLevel(frame, kFrameSamples), std::memory_order_relaxed);
    return true;
}

void Channel::SendRtpPacket(const std::uint8_t* data, std::size_t length) {
    std::shared_ptr<DatagramSocket> socket;
    sockaddr_in destination{};
    {
        std::lock_guard lock(m_net_mutex);
        // Nothing is sent until there is both a socket and a destination.
        if (!m_rtp_socket || !m_has_destination) return;
        socket = m_rtp_socket;
        destination = m_rtp_destination;
    }
    Send(*socket, false, data, length, destination);
}

Encryption* Channel::ActiveEncryption() const {
    return m_encrypt.load(std::memory_order_relaxed) ? m_encryption.load() : nullptr;
}

void Channel::Send(DatagramSocket& socket, bool rtcp, const std::uint8_t* data, std::size_t length,
                   const sockaddr_in& destination) {
    Encryption* encryption = ActiveEncryption();
    if (encryption == nullptr) {
        socket.SendTo(data, length, destination);
        return;
    }
    std::uint8_t in[Encryption::kMaxPacketBytes];
    std::uint8_t out[Encryption::kMaxPacketBytes];
    // Packets larger than the encryption buffer are dropped rather than sent in clear.
    if (length > sizeof in) return;
    std::memcpy(in, data, length);
    int out_length = 0;
    if (rtcp) {
        encryption->encrypt_rtcp(m_id, in, out, static_cast<int>(length), &out_length);
    } else {
        encryption->encrypt(m_id, in, out, static_cast<int>(length), &out_length);
    }
    // An empty or oversized encryption result means nothing is sent.
    if (out_length <= 0 || out_length > static_cast<int>(sizeof out)) return;
    socket.SendTo(out, static_cast<std::size_t>(out_length), destination);
}

bool Channel::FromFarEnd(const sockaddr_in& source) const {
    std::lock_guard lock(m_net_mutex);
    if (!m_has_destination || source.sin_family != AF_INET) return false;
    // A packet from the destination's address is accepted on any port.
    if (source.sin_addr.s_addr == m_rtp_destination.sin_addr.s_addr) return true;
    if (!m_far_end_on_this_machine) return false;
    // When the far end is on this machine, a packet from another local address must also come from
    // the destination's RTP or RTCP port.
    if (source.sin_port != m_rtp_destination.sin_port &&
        source.sin_port != m_rtcp_destination.sin_port) {
        return false;
    }
    return IsLoopback(source.sin_addr) ||
           std::find(m_far_end_addresses.begin(), m_far_end_addresses.end(),
                     source.sin_addr.s_addr) != m_far_end_addresses.end();
}

void Channel::ReceiveWaiting(DatagramSocket& socket, bool rtcp, DatagramSocket::Received* batch) {
    // Reads stop after at most kMaxReadsPerTurn datagrams, or sooner when a batch comes back
    // short, which means the socket is empty.
    for (int reads = 0; reads < kMaxReadsPerTurn; reads += kBatch) {
        const int got = socket.ReceiveMany(batch, kBatch);
        for (int i = 0; i < got; ++i) {
            const DatagramSocket::Received& datagram = batch[i];
            if (datagram.length == 0) continue;
            OnDatagram(rtcp, datagram.data, datagram.length, datagram.source, datagram.arrival_us);
        }
        if (got < kBatch) break;
    }
}

void Channel::OnDatagram(bool rtcp, const std::uint8_t* data, std::size_t length,
                         const sockaddr_in& source, std::int64_t arrival_us) {
    if (!m_listening.load(std::memory_order_relaxed)) return;
    if (!FromFarEnd(source)) {
        // Packets from other sources are counted, then dropped.
        m_refused_packets.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::uint8_t plain[Encryption::kMaxPacketBytes];
    if (Encryption* encryption = ActiveEncryption()) {
        std::uint8_t in[Encryption::kMaxPacketBytes];
        if (length > sizeof in) return;
        std::memcpy(in, data, length);
        int plain_length = 0;
        if (rtcp) {
            encryption->decrypt_rtcp(m_id, in, plain, static_cast<int>(length), &plain_length);
        } else {
            encryption->decrypt(m_id, in, plain, static_cast<int>(length), &plain_length);
        }
        if (plain_length <= 0 || plain_length > static_cast<int>(sizeof plain)) return;
        data = plain;
        length = static_cast<std::size_t>(plain_length);
    }
    // An RTCP packet that arrives on the RTP socket (multiplexed) goes to the RTCP session as
    // well.
    if (rtcp || LooksLikeRtcp(data, length)) {
        std::lock_guard lock(m_rtcp_mutex);
        m_rtcp.Receive(data, length);
        return;
    }
    // A negative arrival time means the socket gave none, so the time of handling stands in.
    OnRtp(data, length, arrival_us < 0 ? MonotonicUs() : arrival_us);
}

void Channel::OnRtp(const std::uint8_t* data, std::size_t length, std::int64_t arrival_us) {
    RtpPacketView packet;
    if (!ParseRtp(data, length, packet)) return;
    const rtp_header& header = packet.header;
    const std::uint32_t arrival =
        static_cast<std::uint32_t>(arrival_us / 1000 * (kCodecRate / 1000));
    CodecKind kind;
    bool replay = false;
    bool flush_first = false;
    {
        std::lock_guard lock(m_receive_mutex);
        kind = m_receive_map[header.pt];
        if (kind == CodecKind::kNone) return;
        const auto verdict =
            m_receive_statistics.OnPacket(header.ssrc, header.seq, header.ts, arrival);
        if (verdict == ReceiveStatistics::Verdict::kDrop) {
            // A new source's first packet waits out its probation here: the
            // speech codecs that predict from the frame before would start
            // off track without it. The call's first source's is played at
            // once all the same (still outside the reception counts), so
            // that the call does not start with a packet's delay it never
            // needs; another candidate's first packet takes its place.
            if (!IsSpeechCodec(kind) || packet.payload_length > sizeof m_held.payload) return;
            const bool first_source = !m_receive_statistics.HasSource();
            // Only the last candidate's first packet stays in the buffer.
            flush_first = first_source && m_has_held;
            m_held.header = header;
            m_held.kind = kind;
            m_held.length = packet.payload_length;
            m_held.arrival_us = arrival_us;
            m_held.played = first_source;
            std::copy(packet.payload, packet.payload + packet.payload_length, m_held.payload);
            m_has_held = true;
            if (!first_source) return;
        } else if (verdict == ReceiveStatistics::Verdict::kRestart) {
            // The restart confirms the held packet when it comes from the same SSRC with the next
            // sequence number; the uint16 cast lets 65535 be followed by 0.
            const bool confirms = m_has_held && m_held.header.ssrc == header.ssrc &&
                                  static_cast<std::uint16_t>(m_held.header.seq + 1) == header.seq;
            // The playout buffer is flushed unless the held packet is confirmed and already in it;
            // a confirmed held packet not yet played is queued again below.
            if (!confirms || !m_held.played) m_playout.Flush();
            replay = confirms && !m_held.played;
        }
        if (verdict != ReceiveStatistics::Verdict::kDrop) {
            // While a replay is pending, m_has_held stays set so the held packet is not
            // overwritten before it is put.
            if (!replay) m_has_held = false;
            ++m_packets_received;
            m_bytes_received += static_cast<std::uint32_t>(packet.payload_length);
        }
        if (kind == CodecKind::kTelephoneEvent) {
            mbuf view{const_cast<std::uint8_t*>(packet.payload), packet.payload_length, 0,
                      packet.payload_length};
            int event = 0;
            bool end = false;
            // Telephone events go to the event receiver and never into playout.
            telev_recv(m_telev_receiver, &view, &event, &end);
            return;
        }
    }
    if (flush_first) m_playout.Flush();
    if (replay) {
        // The held packet is this thread's alone until m_has_held falls.
        m_playout.Put(m_held.header, m_held.kind, m_held.payload, m_held.length, m_held.arrival_us);
        std::lock_guard lock(m_receive_mutex);
        m_has_held = false;
    }
    m_playout.Put(header, kind, packet.payload, packet.payload_length, arrival_us);
}

void Channel::SendRtcpBye() {
    // The goodbye is sent at most once per call of this method, and only with RTCP enabled.
    if (!m_rtcp_enabled) return;
    const SenderCounters sender = m_sender.Counters();
    bool received = false;
    {
        std::lock_guard lock(m_receive_mutex);
        received = m_receive_statistics.HasSource();
    }
    // Only a source that took part says goodbye (RFC 3550, 6.3.7).
    if (sender.packets == 0 && !received) return;
    std::shared_ptr<DatagramSocket> socket;
    sockaddr_in destination{};
    {
        std::lock_guard lock(m_net_mutex);
        if (!m_rtcp_socket || !m_has_destination) return;
        socket = m_rtcp_socket;
        destination = m_rtcp_destination;
    }
    std::uint8_t packet[512];
    std::size_t length;
    {
        std::lock_guard lock(m_rtcp_mutex);
        // The sender part goes in only if packets were ever sent. The report is an empty receiver
        // report with the goodbye appended.
        length = m_rtcp.Build(sender.packets != 0, sender, nullptr, 0, packet, sizeof packet, true);
    }
    if (length > 0) Send(*socket, true, packet, length, destination);
}

int Channel::ServiceRtcp(std::int64_t now_ms) {
    // The first call schedules a report 2.5 s ahead.
    if (m_next_rtcp_ms == 0) m_next_rtcp_ms = now_ms + kRtcpIntervalMs / 2;
    if (now_ms < m_next_rtcp_ms) return static_cast<int>(m_next_rtcp_ms - now_ms);
    // RFC 3550 spreads reports over 0.5 to 1.5 intervals.
    static thread_local std::minstd_rand random(std::random_device{}());
    // The next report falls between 2500 and 7499 ms ahead.
    m_next_rtcp_ms = now_ms + kRtcpIntervalMs / 2 + static_cast<int>(random() % kRtcpIntervalMs);
    // The schedule advances even when nothing is sent, so a disabled or deaf channel does not try
    // again on every call.
    if (!m_rtcp_enabled || !m_listening) return kRtcpIntervalMs / 2;
    std::shared_ptr<DatagramSocket> socket;
    sockaddr_in destination{};
    {
        std::lock_guard lock(m_net_mutex);
        if (!m_rtcp_socket || !m_has_destination) return kRtcpIntervalMs / 2;
        socket = m_rtcp_socket;
        destination = m_rtcp_destination;
    }
    const SenderCounters sender = m_sender.Counters();
    ReceiveStatistics::Report report;
    std::uint32_t remote = 0;
    bool have_report = false;
    {
        std::lock_guard lock(m_receive_mutex);
        if (m_receive_statistics.HasSource()) {
            report = m_receive_statistics.MakeReport();
            remote = m_receive_statistics.Ssrc();
            have_report = true;
        }
    }
    std::uint8_t packet[512];
    std::size_t length;
    {
        std::lock_guard lock(m_rtcp_mutex);
        // Sender information is included only when packets went out since the last report. The
        // report block is included only once a remote source is known.
        length = m_rtcp.Build(sender.packets != m_packets_at_last_report, sender,
                              have_report ? &report : nullptr, remote, packet, sizeof packet);
    }
    m_packets_at_last_report = sender.packets;
    if (length > 0) Send(*socket, true, packet, length, destination);
    // Return value is a polling hint in milliseconds: 2500 after a due report, or the time left
    // until the next one.
    return kRtcpIntervalMs / 2;
}

CallStatistics Channel::Statistics() const {
    CallStatistics statistics{};
    {
        std::lock_guard lock(m_receive_mutex);
        const ReceiveStatistics::Report report = m_receive_statistics.Current();
        statistics.fraction_lost = report.fraction_lost;
        // A negative cumulative loss is reported as 0.
        statistics.cumulative_lost =
            static_cast<std::uint32_t>(std::max<std::int32_t>(report.cumulative_lost, 0));
        statistics.extended_max = report.extended_max;
        statistics.jitter_samples = report.jitter;
        statistics.bytes_received = static_cast<std::int32_t>(m_bytes_received);
        statistics.packets_received = static_cast<std::int32_t>(m_packets_received);
    }
    statistics.rtt_ms = m_rtcp.RttMs();
    const SenderCounters sender = m_sender.Counters();
    statistics.packets_sent = static_cast<std::int32_t>(sender.packets);
    statistics.bytes_sent = static_cast<std::int32_t>(sender.octets);
    return statistics;
}

}  // namespace voicekit
