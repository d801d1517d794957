#include "channel/playout_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace voicekit {

namespace {
constexpr int kJbufCapacity = 32;
// Play starts with this many packets waiting; each underrun of a talk spurt
// raises the mark by one (up to the maximum), and a long run without one
// lowers it again.
constexpr int kMinStartPackets = 2;
constexpr int kMaxStartPackets = 4;
constexpr std::uint32_t kPacketsBeforeLowering = 500;
constexpr int kStartWaitTicks = 2;
// A packet is played no sooner than this after its arrival: the time the
// sender's and the receiver's clock ticks and the network may vary by before
// a packet comes too late for the pull that needs it.
constexpr std::int64_t kGuardUs = 3000;
// A shed leaves the packets this much beyond the guard, so that the noise of
// the arrivals does not stretch again at once what was just shed.
constexpr std::int64_t kShedSlackUs = 1000;
constexpr std::int64_t kFrameUs = 10000;
// Beyond the start mark, packets that wait longer are dropped.
constexpr int kExtraWaitingPackets = 2;
// Packets that all waited a frame or more beyond the guard for this many
// pulls brought audio that is not needed for jitter: it is shed, whole
// frames of quiet packets so that no speech is cut. An underrun after a shed
// frame, or a packet that came within the guard, doubles the stretch asked
// for (up to the maximum), so that a stream whose jitter comes in rare
// bursts keeps its depth.
constexpr std::uint32_t kMinSteadyPulls = 100;
constexpr std::uint32_t kMaxSteadyPulls = 3200;
// Peak sample below which a decoded packet is quiet enough to shorten.
constexpr int kQuietPeak = 512;
// Longer gaps are not concealed: a codec's guess fades anyway, and the
// samples must fit the FIFO.
constexpr int kMaxConcealedPackets = 2;
// Each stored packet: its codec, its arrival time, its payload.
constexpr std::size_t kPacketHeader = 1 + sizeof(std::int64_t);

struct Released {
    void operator()(void* memory) const { mem_deref(memory); }
};
}  // namespace

// A new stream need not wait out the ticks that follow an underrun.
PlayoutBuffer::PlayoutBuffer() : m_wait_ticks(kStartWaitTicks), m_steady_needed(kMinSteadyPulls) {
    jbuf_alloc(&m_jbuf, 0, kJbufCapacity);
    RestartSteadyStretch();
}

PlayoutBuffer::~PlayoutBuffer() {
    mem_deref(m_jbuf);
}

void PlayoutBuffer::Put(const rtp_header& header, CodecKind kind, const std::uint8_t* payload,
                        std::size_t length, std::int64_t arrival_us) {
    if (m_jbuf == nullptr || length > 2048) return;
    mbuf* raw = mbuf_alloc(kPacketHeader + length);
    if (raw == nullptr) return;
    std::unique_ptr<mbuf, Released> packet(raw);
    mbuf_write_u8(raw, static_cast<std::uint8_t>(kind));
    mbuf_write_mem(raw, reinterpret_cast<const std::uint8_t*>(&arrival_us), sizeof arrival_us);
    if (length > 0) mbuf_write_mem(raw, payload, length);
    std::lock_guard lock(m_mutex);
    if (!m_playing && m_frames == 0) m_first_waiting_us = arrival_us;
    // Keep jbuf from overflowing on its own: its count would then be unknown.
    if (m_frames >= kJbufCapacity - 1) {
        rtp_header dropped{};
        void* old = nullptr;
        if (jbuf_get(m_jbuf, &dropped, &old) == 0) {
            mem_deref(old);
            Skipped(dropped);
            --m_frames;
            ++m_counters.discarded;
        }
    }
    if (jbuf_put(m_jbuf, &header, raw) == 0) ++m_frames;
    // The last reference may be jbuf's; release ours under the lock, since
    // the audio thread releases frames too.
    packet.reset();
}

void PlayoutBuffer::Flush() {
    std::lock_guard lock(m_mutex);
    jbuf_flush(m_jbuf);
    m_frames = 0;
    m_playing = false;
    m_wait_ticks = kStartWaitTicks;
    m_fifo_count = 0;
    m_codec_silence = nullptr;
    m_have_sequence = false;
    RestartSteadyStretch();
    m_shed_owed = 0;
    m_stretch_owed = false;
}

void PlayoutBuffer::RestartSteadyStretch() {
    m_steady_pulls = 0;
    m_steady_min_margin_us = INT64_MAX;
}

void PlayoutBuffer::NoteSteadyPull() {
    if (++m_steady_pulls < m_steady_needed) return;
    const std::int64_t spare_us = m_steady_min_margin_us - kGuardUs - kShedSlackUs;
    if (m_steady_min_margin_us != INT64_MAX && spare_us > 0) {
        m_shed_owed = static_cast<int>(spare_us / kFrameUs);
    }
    RestartSteadyStretch();
}

int PlayoutBuffer::Shed(const std::int16_t* samples, int count) {
    int frames = std::min(m_shed_owed, count / kCodecFrameSamples);
    // What is left must still fill this pull, unless a packet is waiting.
    if (m_frames < 1) {
        const int left = static_cast<int>(m_fifo_count) + count - kCodecFrameSamples;
        frames = std::min(frames, left / kCodecFrameSamples);
    }
    if (frames <= 0 || !Quiet(samples, count)) return 0;
    m_shed_owed -= frames;
    RestartSteadyStretch();
    if (!m_shed_since_close) m_steady_needed = std::min(kMaxSteadyPulls, m_steady_needed * 2);
    m_shed_since_close = true;
    m_counters.shed += static_cast<std::uint32_t>(frames);
    return frames;
}

void PlayoutBuffer::CameClose() {
    if (m_shed_since_close) {
        m_steady_needed = std::min(kMaxSteadyPulls, m_steady_needed * 2);
        m_shed_since_close = false;
    }
    RestartSteadyStretch();
    m_shed_owed = 0;
}

bool PlayoutBuffer::Quiet(const std::int16_t* samples, int count) const {
    return m_in_silence || std::all_of(samples, samples + count,
                                       [](std::int16_t s) { return std::abs(s) < kQuietPeak; });
}

void PlayoutBuffer::Skipped(const rtp_header& header) {
    m_have_sequence = true;
    m_last_sequence = header.seq;
}

bool PlayoutBuffer::TakePacket(std::int64_t now_us, bool steady) {
    rtp_header header{};
    void* memory = nullptr;
    if (jbuf_get(m_jbuf, &header, &memory) != 0) return false;
    --m_frames;
    std::unique_ptr<void, Released> hold(memory);
    const auto* packet = static_cast<mbuf*>(memory);
    if (packet->end < kPacketHeader) return true;
    const auto kind = static_cast<CodecKind>(packet->buf[0]);
    std::int64_t arrival_us = 0;
    std::memcpy(&arrival_us, packet->buf + 1, sizeof arrival_us);
    // Taken because this pull needs its audio: how early it came.
    const std::int64_t margin_us = now_us - arrival_us;
    m_steady_min_margin_us = std::min(m_steady_min_margin_us, margin_us);
    if (steady && margin_us < kGuardUs) {
        CameClose();
        m_stretch_owed = true;
    }
    const int lost =
        m_have_sequence ? static_cast<std::uint16_t>(header.seq - m_last_sequence - 1) : 0;
    Skipped(header);
    Decode(kind, packet->buf + kPacketHeader, packet->end - kPacketHeader, lost);
    return true;
}

SpeechDecoder* PlayoutBuffer::DecoderFor(CodecKind kind) {
    const auto slot = static_cast<std::size_t>(kind);
    if (slot >= m_decoders.size()) return nullptr;
    if (!m_decoders[slot]) m_decoders[slot] = MakeSpeechDecoder(kind);
    return m_decoders[slot].get();
}

void PlayoutBuffer::Decode(CodecKind kind, const std::uint8_t* payload, std::size_t length,
                           int lost) {
    if (kind == CodecKind::kComfortNoise) {
        m_noise.SetLevel(length > 0 ? payload[0] : 127);
        m_in_silence = true;
        m_codec_silence = nullptr;
        return;
    }
    SpeechDecoder* decoder = DecoderFor(kind);
    if (decoder == nullptr) return;
    std::int16_t decoded[2048];
    if (lost > 0 && lost <= kMaxConcealedPackets) {
        const int concealed = decoder->Conceal(lost, decoded, static_cast<int>(std::size(decoded)));
        Push(decoded, static_cast<std::size_t>(concealed));
    }
    const int count =
        decoder->Decode(payload, length, decoded, static_cast<int>(std::size(decoded)));
    m_codec_silence = decoder->InSilence() ? decoder : nullptr;
    m_in_silence = m_codec_silence != nullptr;
    // Decoded all the same: a predicting codec must see every frame.
    const int shed = lost == 0 ? Shed(decoded, count) * kCodecFrameSamples : 0;
    if (m_stretch_owed && lost == 0 && count >= kCodecFrameSamples && Quiet(decoded, count)) {
        Push(decoded, kCodecFrameSamples);
        m_stretch_owed = false;
        ++m_counters.stretched;
        RestartSteadyStretch();
    }
    Push(decoded + shed, static_cast<std::size_t>(count - shed));
}

void PlayoutBuffer::Push(const std::int16_t* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (m_fifo_count == m_fifo.size()) {
            m_fifo_start = (m_fifo_start + 1) % m_fifo.size();
            --m_fifo_count;
        }
        m_fifo[(m_fifo_start + m_fifo_count) % m_fifo.size()] = samples[i];
        ++m_fifo_count;
    }
}

void PlayoutBuffer::Pull(std::int16_t* samples, std::int64_t now_us) {
    std::lock_guard lock(m_mutex);
    const bool was_playing = m_playing;
    while (m_fifo_count < static_cast<std::size_t>(kCodecFrameSamples)) {
        if (!m_playing) {
            const bool ready =
                m_frames >= m_start_packets || (m_frames >= 1 && m_wait_ticks >= kStartWaitTicks &&
                                                now_us - m_first_waiting_us >= kGuardUs);
            if (!ready) break;
            m_playing = true;
        }
        while (m_frames > m_start_packets + kExtraWaitingPackets) {
            rtp_header dropped{};
            void* old = nullptr;
            if (jbuf_get(m_jbuf, &dropped, &old) != 0) break;
            mem_deref(old);
            Skipped(dropped);
            --m_frames;
            ++m_counters.discarded;
        }
        if (m_frames == 0 || !TakePacket(now_us, was_playing)) {
            m_playing = false;
            m_wait_ticks = 0;
            break;
        }
        if (++m_packets_since_underrun >= kPacketsBeforeLowering) {
            m_packets_since_underrun = 0;
            m_start_packets = std::max(kMinStartPackets, m_start_packets - 1);
        }
    }
    int given = 0;
    while (given < kCodecFrameSamples && m_fifo_count > 0) {
        samples[given++] = m_fifo[m_fifo_start];
        m_fifo_start = (m_fifo_start + 1) % m_fifo.size();
        --m_fifo_count;
    }
    if (given < kCodecFrameSamples) {
        if (m_codec_silence != nullptr) {
            m_codec_silence->FillSilence(samples + given, kCodecFrameSamples - given);
        } else if (m_in_silence) {
            m_noise.Generate(samples + given, kCodecFrameSamples - given);
        } else {
            std::fill(samples + given, samples + kCodecFrameSamples, 0);
            if (was_playing) {
                ++m_counters.underruns;
                m_start_packets = std::min(kMaxStartPackets, m_start_packets + 1);
                m_packets_since_underrun = 0;
                CameClose();
                m_stretch_owed = false;
            }
        }
        if (!m_playing) ++m_wait_ticks;
    }
    if (given > 0) ++m_counters.frames_played;
    if (m_playing && given == kCodecFrameSamples) NoteSteadyPull();
}

PlayoutBuffer::Counters PlayoutBuffer::GetCounters() const {
    std::lock_guard lock(m_mutex);
    return m_counters;
}

}  // namespace voicekit
