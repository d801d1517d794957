#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

}  // namespace
}  // namespace voicekit
