#pragma once

#include "rtp/libre.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "channel/codec_table.h"
#include "codecs/speech_codec.h"
#include "dsp/comfort_noise.h"

namespace voicekit {

inline constexpr int kCodecRate = 8000;
inline constexpr int kCodecFrameSamples = kCodecRate / 100;

// The receive side's jitter buffer (libre jbuf) and decoder: the network
// thread puts packets, the audio thread pulls 10 ms at the codec rate. A
// stream starts at the depth one packet needs: at the first pull that finds
// a packet which has waited a short guard since its arrival (a pull just
// after an arrival is a race with the senders' clocks), or once two packets
// wait. Underruns raise that mark up to four packets and quiet periods lower
// it again. A gap is filled with comfort noise after a CN packet and with
// silence otherwise, and the oldest packets go when two more than the mark
// wait, which bounds the delay. Audio that stays buffered without ever being
// needed (every packet waited a frame or more beyond the guard over a steady
// stretch: a stream that started with a packet too many, or jitter that
// has passed) is shed in whole frames of quiet packets, so that a call does
// not carry it for its whole length; a packet that comes within the guard
// of the pull that needs it (the sender's clock runs slow against ours, or
// the jitter grew) has the next quiet packet played a frame longer, before
// an underrun would force a restart. Packets lost in the network (a gap in
// the sequence numbers) are filled by the codec's concealment where it has
// one.
class PlayoutBuffer {
  public:
    struct Counters {
        std::uint32_t frames_played = 0;
        std::uint32_t underruns = 0;  // frames short while a talk spurt was playing
        std::uint32_t discarded = 0;  // packets dropped to bound the delay
        std::uint32_t shed = 0;       // quiet frames left out: buffered, never needed
        std::uint32_t stretched = 0;  // quiet frames played twice: arrivals came close
    };

    PlayoutBuffer();
    ~PlayoutBuffer();
    PlayoutBuffer(const PlayoutBuffer&) = delete;
    PlayoutBuffer& operator=(const PlayoutBuffer&) = delete;

    // Times on one monotonic clock, in microseconds.
    void Put(const rtp_header& header, CodecKind kind, const std::uint8_t* payload,
             std::size_t length, std::int64_t arrival_us);
    void Flush();
    // kCodecFrameSamples samples at kCodecRate.
    void Pull(std::int16_t* samples, std::int64_t now_us);
    Counters GetCounters() const;

  private:
    // steady: play went on from the pull before.
    bool TakePacket(std::int64_t now_us, bool steady);
    void Decode(CodecKind kind, const std::uint8_t* payload, std::size_t length, int lost);
    // A packet dropped here on purpose: not a loss to conceal.
    void Skipped(const rtp_header& header);
    // The channel's decoder of that codec, opened on first use.
    SpeechDecoder* DecoderFor(CodecKind kind);
    void Push(const std::int16_t* samples, std::size_t count);
    // After each pull played in full.
    void NoteSteadyPull();
    void RestartSteadyStretch();
    // How many frames at the start of these decoded samples are left out,
    // to shed audio that has stayed buffered without being needed.
    int Shed(const std::int16_t* samples, int count);
    bool Quiet(const std::int16_t* samples, int count) const;
    // A packet came too late for its pull, or within the guard of it.
    void CameClose();

    mutable std::mutex m_mutex;
    jbuf* m_jbuf = nullptr;
    int m_frames = 0;  // packets in the jitter buffer
    bool m_playing = false;
    int m_wait_ticks;  // pulls without play since the last underrun
    int m_start_packets = 2;
    std::uint32_t m_packets_since_underrun = 0;
    std::uint32_t m_steady_needed;
    std::uint32_t m_steady_pulls = 0;
    // The least time a packet waited between its arrival and the pull
    // that needed it, over the steady stretch.
    std::int64_t m_steady_min_margin_us = 0;
    std::int64_t m_first_waiting_us = 0;  // arrival of the first packet while not playing
    int m_shed_owed = 0;                  // frames
    bool m_shed_since_close = false;      // since a packet last came close
    bool m_stretch_owed = false;
    bool m_in_silence = false;  // a CN packet came: the sender stopped on purpose
    ComfortNoise m_noise;
    std::array<std::unique_ptr<SpeechDecoder>, 16> m_decoders;
    // The decoder whose silence description came last: it fills the gaps.
    SpeechDecoder* m_codec_silence = nullptr;
    bool m_have_sequence = false;
    std::uint16_t m_last_sequence = 0;
    std::array<std::int16_t, 1024> m_fifo{};
    std::size_t m_fifo_start = 0;
    std::size_t m_fifo_count = 0;
    Counters m_counters;
};

}  // namespace voicekit
