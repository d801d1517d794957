/*
 * Feeds ReceiveStatistics scripted packet arrivals and checks the verdict OnPacket returns for
 * each one, then the counters MakeReport derives. Each case starts from a fresh object, so
 * probation, source switching, sequence extension and loss accounting are all exercised from the
 * first packet. The later tests check the fraction lost since the previous report and the jitter
 * estimate.
 */
#include <gtest/gtest.h>

#include <vector>

#include "rtp/receive_statistics.h"

namespace voicekit {
namespace {

using Verdict = ReceiveStatistics::Verdict;

// One packet of a case: its source, its sequence number and the verdict OnPacket must return for
// it.
struct Arrival {
    std::uint32_t ssrc;
    std::uint16_t seq;
    Verdict expected;
};

// extended_max carries wrap-arounds above the 16-bit sequence, so 65536 + 1 means one cycle plus
// sequence 1. cumulative_lost is signed because duplicates can push it below zero.
struct SequenceCase {
    const char* name;
    std::vector<Arrival> arrivals;
    std::uint32_t extended_max;
    std::int32_t cumulative_lost;
};

TEST(ReceiveStatistics, SequencesAreValidatedAndCounted) {
    const std::uint32_t s = 0x1234;
    const std::uint32_t t = 0x9999;
    // Losses count from the packet that gets kRestart. In the late case, 101, 103, 102 and 102 are
    // four received against 101 to 103, three expected, so lost is -1. In the gap case, 102 to 104
    // are missing, so lost is 3.
    const SequenceCase cases[] = {
        {"probation, then in order",
         {{s, 10, Verdict::kDrop}, {s, 11, Verdict::kRestart}, {s, 12, Verdict::kAccept}},
         12,
         0},
        {"wrap-around counts a cycle",
         {{s, 65534, Verdict::kDrop},
          {s, 65535, Verdict::kRestart},
          {s, 0, Verdict::kAccept},
          {s, 1, Verdict::kAccept}},
         65536 + 1,
         0},
        {"a gap is loss",
         {{s, 100, Verdict::kDrop}, {s, 101, Verdict::kRestart}, {s, 105, Verdict::kAccept}},
         105,
         3},
        {"late and duplicate packets are counted, not lost",
         {{s, 100, Verdict::kDrop},
          {s, 101, Verdict::kRestart},
          {s, 103, Verdict::kAccept},
          {s, 102, Verdict::kAccept},
          {s, 102, Verdict::kAccept}},
         103,
         -1},
        {"a large jump needs a second packet, then restarts",
         {{s, 100, Verdict::kDrop},
          {s, 101, Verdict::kRestart},
          {s, 30000, Verdict::kDrop},
          {s, 30001, Verdict::kRestart},
          {s, 30002, Verdict::kAccept}},
         30002,
         0},
        {"a stray source does not take over",
         {{s, 100, Verdict::kDrop},
          {s, 101, Verdict::kRestart},
          {t, 5000, Verdict::kDrop},
          {s, 102, Verdict::kAccept}},
         102,
         0},
        {"a new source takes over after two in sequence",
         {{s, 100, Verdict::kDrop},
          {s, 101, Verdict::kRestart},
          {t, 7, Verdict::kDrop},
          {t, 8, Verdict::kRestart},
          {t, 9, Verdict::kAccept}},
         9,
         0},
    };
    for (const SequenceCase& c : cases) {
        ReceiveStatistics statistics;
        std::uint32_t ts = 0;
        for (const Arrival& a : c.arrivals) {
            // RTP timestamp and arrival time are the same value, so the transit time never changes
            // in these cases.
            ts += 160;
            EXPECT_EQ(statistics.OnPacket(a.ssrc, a.seq, ts, ts), a.expected)
                << c.name << " seq " << a.seq;
        }
        const auto report = statistics.MakeReport();
        EXPECT_EQ(report.extended_max, c.extended_max) << c.name;
        EXPECT_EQ(report.cumulative_lost, c.cumulative_lost) << c.name;
    }
}

TEST(ReceiveStatistics, FractionLostCoversTheLastInterval) {
    ReceiveStatistics statistics;
    std::uint32_t ts = 0;
    for (std::uint16_t seq = 0; seq < 10; ++seq) {
        ts += 160;
        statistics.OnPacket(1, seq, ts, ts);
    }
    EXPECT_EQ(statistics.MakeReport().fraction_lost, 0);
    // 11 expected, 6 received: about half lost.
    for (std::uint16_t seq = 10; seq <= 20; seq += 2) {
        ts += 320;
        statistics.OnPacket(1, seq, ts, ts);
    }
    // Since the first report the highest sequence went from 9 to 20, so eleven were expected and
    // six arrived. That is 5 lost, and 5 × 256 / 11 is about 116, inside 128 ± 16.
    const auto report = statistics.MakeReport();
    EXPECT_NEAR(report.fraction_lost, 128, 16);
    // Current() must give the same fraction as the report just made.
    EXPECT_EQ(statistics.Current().fraction_lost, report.fraction_lost);
}

TEST(ReceiveStatistics, JitterFollowsTransitTimeChanges) {
    ReceiveStatistics statistics;
    std::uint32_t ts = 1000;
    std::uint32_t arrival = 50000;
    for (std::uint16_t seq = 0; seq < 200; ++seq) {
        ts += 160;
        // Arrivals alternate 20 samples early and late.
        arrival = ts + 50000 + ((seq % 2) ? 20 : 0);
        statistics.OnPacket(7, seq, ts, arrival);
    }
    // Every step between packets changes the transit time by 20 samples, so over 200 packets the
    // running jitter estimate settles near 20.
    EXPECT_NEAR(statistics.MakeReport().jitter, 20, 3);
}

}  // namespace
}  // namespace voicekit
