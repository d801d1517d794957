#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "channel/playout_buffer.h"

namespace voicekit {
namespace {

constexpr int kTickMs = 10;
constexpr int kPacketMs = 20;
constexpr int kPacketSamples = kCodecRate * kPacketMs / 1000;
// The stream starts on time, so that the buffer first settles at its least
// depth and must then grow when the jitter comes.
constexpr int kCalmMs = 1000;

struct Sent {
    int arrival_ms;
    std::uint16_t seq;
};

struct JitterCase {
    const char* name;
    int jitter_ms;  // each packet arrives up to this late, at random
    int settle_ms;  // underruns before this are the buffer finding its new depth
};

// A G.711 stream of 20 ms packets, on time for a second and then scattered
// by up to the case's jitter (later packets overtaking earlier ones), pulled
// every 10 ms as the device does; counts the underruns once the buffer has
// settled.
std::uint32_t UnderrunsAfterSettling(const JitterCase& c, int seconds) {
    PlayoutBuffer buffer;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> late(0, c.jitter_ms);
    std::vector<Sent> in_flight;
    const int end_ms = seconds * 1000;
    for (int sent_ms = 0, seq = 1000; sent_ms < end_ms; sent_ms += kPacketMs, ++seq) {
        const int lateness = sent_ms < kCalmMs ? 0 : late(random);
        in_flight.push_back({sent_ms + lateness, static_cast<std::uint16_t>(seq)});
    }
    std::uint8_t payload[kPacketSamples];
    std::fill(std::begin(payload), std::end(payload), 0x40);  // a loud, steady signal
    std::int16_t frame[kCodecFrameSamples];
    std::uint32_t settled_underruns = 0;
    for (int now = 0; now < end_ms; now += kTickMs) {
        for (const Sent& packet : in_flight) {
            if (packet.arrival_ms > now - kTickMs && packet.arrival_ms <= now) {
                rtp_header header{};
                header.seq = packet.seq;
                header.ts = static_cast<std::uint32_t>(packet.seq) * kPacketSamples;
                header.ssrc = 0x5151;
                buffer.Put(header, CodecKind::kPcmu, payload, sizeof payload);
            }
        }
        const std::uint32_t before = buffer.GetCounters().underruns;
        buffer.Pull(frame);
        if (now >= c.settle_ms) settled_underruns += buffer.GetCounters().underruns - before;
    }
    return settled_underruns;
}

TEST(PlayoutBuffer, AbsorbsJitterWithoutUnderruns) {
    const JitterCase cases[] = {
        {"steady arrivals", 0, 0},
        {"20 ms of jitter", 20, 3000},
        {"40 ms of jitter", 40, 3000},
    };
    for (const JitterCase& c : cases) {
        EXPECT_EQ(UnderrunsAfterSettling(c, 12), 0u) << c.name;
    }
}

// A steady stream of quiet packets whose first two arrive together, as a new
// source's do once its first packet has waited out its probation; then one
// loud packet among them. Returns the ticks from the loud packet's arrival to its sound.
struct MarkerDelay {
    int ticks = -1;
    std::uint32_t underruns = 0;
};

MarkerDelay MarkerDelayAfter(int quiet_ms) {
    PlayoutBuffer buffer;
    std::uint8_t quiet[kPacketSamples];
    std::uint8_t loud[kPacketSamples];
    std::fill(std::begin(quiet), std::end(quiet), 0xff);  // zero in mu-law
    std::fill(std::begin(loud), std::end(loud), 0x10);
    const int packets = quiet_ms / kPacketMs;
    auto put = [&](int index) {
        rtp_header header{};
        header.seq = static_cast<std::uint16_t>(500 + index);
        header.ts = static_cast<std::uint32_t>(index) * kPacketSamples;
        header.ssrc = 0x5151;
        buffer.Put(header, CodecKind::kPcmu, index == packets ? loud : quiet, sizeof quiet);
    };
    MarkerDelay result;
    int marker_tick = -1;
    std::int16_t frame[kCodecFrameSamples];
    for (int tick = 0; tick < (packets + 10) * kPacketMs / kTickMs; ++tick) {
        const int now = tick * kTickMs;
        if (now % kPacketMs == 0) {
            const int index = now / kPacketMs;
            if (index == 1) put(0);
            if (index >= 1) put(index);
            if (index == packets) marker_tick = tick;
        }
        buffer.Pull(frame);
        const bool heard = std::any_of(std::begin(frame), std::end(frame),
                                       [](std::int16_t s) { return std::abs(s) > 3000; });
        if (heard && marker_tick >= 0 && result.ticks < 0) result.ticks = tick - marker_tick;
    }
    result.underruns = buffer.GetCounters().underruns;
    return result;
}

TEST(PlayoutBuffer, ShedsTheSparePacketOfASteadyStream) {
    // At first the spare packet is still there; after a few steady seconds
    // a packet is played as it arrives.
    const MarkerDelay early = MarkerDelayAfter(200);
    EXPECT_EQ(early.ticks, 2);
    const MarkerDelay settled = MarkerDelayAfter(4000);
    EXPECT_EQ(settled.ticks, 0);
    EXPECT_EQ(settled.underruns, 0u);
}

}  // namespace
}  // namespace voicekit
