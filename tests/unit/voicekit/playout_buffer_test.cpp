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
                buffer.Put(header, CodecKind::kPcmu, payload, sizeof payload,
                           packet.arrival_ms * 1000);
            }
        }
        const std::uint32_t before = buffer.GetCounters().underruns;
        buffer.Pull(frame, now * 1000);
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

// A steady stream of quiet 20 ms packets with one loud packet among them,
// pulled every 10 ms. Each packet arrives ahead_us before the pull of its
// tick; the first two may arrive together, as a source's do when its first
// packet waited out its probation; every late_every-th packet may come
// late_us later than the others; the sender's clock may run slow or fast
// against the receiver's by drift_us a packet.
struct SteadyStream {
    int marker_ms;  // when the loud packet arrives
    int ahead_us = 5000;
    bool first_two_together = false;
    int late_every = 0;
    int late_us = 0;
    int drift_us = 0;
};

// Ticks from the loud packet's arrival to its sound, and the counters.
struct MarkerDelay {
    int ticks = -1;
    std::uint32_t underruns = 0;
    std::uint32_t shed = 0;
    std::uint32_t stretched = 0;
};

MarkerDelay Play(const SteadyStream& stream) {
    PlayoutBuffer buffer;
    std::uint8_t quiet[kPacketSamples];
    std::uint8_t loud[kPacketSamples];
    std::fill(std::begin(quiet), std::end(quiet), 0xff);  // zero in mu-law
    std::fill(std::begin(loud), std::end(loud), 0x10);
    const int marker = stream.marker_ms / kPacketMs;
    const int packets = marker + 10;
    std::vector<std::int64_t> arrival_us(packets);
    for (int index = 0; index < packets; ++index) {
        const int sent_ms = stream.first_two_together && index == 0 ? kPacketMs : index * kPacketMs;
        const bool late = stream.late_every > 0 && index > 0 && index % stream.late_every == 0;
        arrival_us[index] = sent_ms * 1000LL - stream.ahead_us + (late ? stream.late_us : 0) +
                            static_cast<std::int64_t>(index) * stream.drift_us;
    }
    MarkerDelay result;
    std::int16_t frame[kCodecFrameSamples];
    int next = 0;
    // Until the last packet arrives: a stream that ends runs dry.
    const std::int64_t end_us = arrival_us.back();
    for (int tick = 0; tick * kTickMs * 1000LL < end_us; ++tick) {
        const std::int64_t now_us = tick * kTickMs * 1000LL;
        for (; next < packets && arrival_us[next] <= now_us; ++next) {
            rtp_header header{};
            header.seq = static_cast<std::uint16_t>(500 + next);
            header.ts = static_cast<std::uint32_t>(next) * kPacketSamples;
            header.ssrc = 0x5151;
            buffer.Put(header, CodecKind::kPcmu, next == marker ? loud : quiet, sizeof quiet,
                       arrival_us[next]);
        }
        buffer.Pull(frame, now_us);
        const bool heard = std::any_of(std::begin(frame), std::end(frame),
                                       [](std::int16_t s) { return std::abs(s) > 3000; });
        const int marker_tick = (arrival_us[marker] + kTickMs * 1000 - 1) / (kTickMs * 1000);
        if (heard && result.ticks < 0) result.ticks = tick - marker_tick;
    }
    const PlayoutBuffer::Counters counters = buffer.GetCounters();
    result.underruns = counters.underruns;
    result.shed = counters.shed;
    result.stretched = counters.stretched;
    return result;
}

TEST(PlayoutBuffer, ShedsTheSparePacketOfASteadyStream) {
    // At first the spare packet is still there; after a few steady seconds
    // a packet is played as it arrives.
    const MarkerDelay early = Play({.marker_ms = 200, .first_two_together = true});
    EXPECT_EQ(early.ticks, 2);
    const MarkerDelay settled = Play({.marker_ms = 4000, .first_two_together = true});
    EXPECT_EQ(settled.ticks, 0);
    EXPECT_EQ(settled.underruns, 0u);
}

TEST(PlayoutBuffer, StartsAtTheDepthOnePacketNeeds) {
    // A packet is played at the first pull it precedes by the guard.
    const struct {
        int ahead_us;
        int ticks;
    } cases[] = {{9500, 0}, {5000, 0}, {3000, 0}, {2500, 1}, {300, 1}, {0, 1}};
    for (const auto& c : cases) {
        for (int marker_ms : {200, 4000}) {
            const MarkerDelay heard = Play({.marker_ms = marker_ms, .ahead_us = c.ahead_us});
            EXPECT_EQ(heard.ticks, c.ticks) << c.ahead_us << " us ahead, at " << marker_ms;
            EXPECT_EQ(heard.underruns, 0u) << c.ahead_us << " us ahead, at " << marker_ms;
        }
    }
}

TEST(PlayoutBuffer, KeepsAMarginWhenArrivalsCrowdThePull) {
    // Packets that arrive just ahead of the pull, some of them just after:
    // no underruns, at the cost of one frame.
    for (int late_every : {7, 150}) {
        const MarkerDelay heard =
            Play({.marker_ms = 6040, .ahead_us = 500, .late_every = late_every, .late_us = 1000});
        EXPECT_EQ(heard.underruns, 0u) << "every " << late_every;
        EXPECT_EQ(heard.ticks, 1) << "every " << late_every;
    }
}

TEST(PlayoutBuffer, DoesNotShedWhatANearlyLatePacketMadeItStretch) {
    // Arrivals just beyond the guard, now and then a little within it: one
    // stretch, and the buffer keeps that frame.
    const MarkerDelay heard =
        Play({.marker_ms = 12000, .ahead_us = 3200, .late_every = 150, .late_us = 400});
    EXPECT_EQ(heard.underruns, 0u);
    EXPECT_EQ(heard.stretched, 1u);
    EXPECT_EQ(heard.shed, 0u);
}

TEST(PlayoutBuffer, FollowsASenderWhoseClockDrifts) {
    // 1 ms a second either way, for ten seconds: the buffer neither runs dry
    // nor keeps what the sender's fast clock piles up.
    for (int drift_us : {20, -20}) {
        const MarkerDelay heard = Play({.marker_ms = 10000, .drift_us = drift_us});
        EXPECT_EQ(heard.underruns, 0u) << drift_us << " us a packet";
        EXPECT_GE(heard.ticks, 0) << drift_us << " us a packet";
        EXPECT_LE(heard.ticks, 1) << drift_us << " us a packet";
    }
}

}  // namespace
}  // namespace voicekit
