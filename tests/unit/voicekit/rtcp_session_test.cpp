#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "rtp/rtcp_session.h"

namespace voicekit {
namespace {

TEST(RtcpSession, ReportsCarryCountsAndGiveTheRoundTrip) {
    RtcpSession alice(0xA11CE);
    RtcpSession bob(0xB0B);
    alice.SetCname("alice@127.0.0.1");
    std::uint8_t packet[512];

    // Alice has sent: a sender report.
    const std::size_t sr =
        alice.Build(true, SenderCounters{50, 8000, 1234}, nullptr, 0, packet, sizeof packet);
    ASSERT_GT(sr, 28u);
    EXPECT_EQ(packet[1], 200);  // SR first
    EXPECT_TRUE(bob.Receive(packet, sr));

    // Bob answers with a receiver report about Alice, which carries the
    // sender report's time: Alice can work out the round trip.
    ReceiveStatistics::Report report;
    report.extended_max = 49;
    const std::size_t rr =
        bob.Build(false, SenderCounters{}, &report, 0xA11CE, packet, sizeof packet);
    ASSERT_GT(rr, 8u);
    EXPECT_EQ(packet[1], 201);
    EXPECT_EQ(packet[0] & 0x1F, 1);  // one report block
    EXPECT_TRUE(alice.Receive(packet, rr));
    EXPECT_GE(alice.RttMs(), 0);
    EXPECT_LT(alice.RttMs(), 50);
}

TEST(RtcpSession, TruncatedAndForeignDatagramsAreRefused) {
    RtcpSession session(1);
    std::uint8_t packet[512];
    const std::size_t length =
        session.Build(true, SenderCounters{1, 160, 0}, nullptr, 0, packet, sizeof packet);
    ASSERT_GT(length, 8u);
    for (std::size_t cut = 0; cut < 8; ++cut) EXPECT_FALSE(session.Receive(packet, cut)) << cut;
    const std::uint8_t foreign[] = {0x00, 0xC8, 0x00, 0x01, 1, 2, 3, 4};
    EXPECT_FALSE(session.Receive(foreign, sizeof foreign));
    // Length field larger than the datagram.
    const std::uint8_t overlong[] = {0x80, 0xC9, 0x00, 0x40, 0, 0, 0, 1};
    EXPECT_FALSE(session.Receive(overlong, sizeof overlong));
}

// Application-layer feedback (here a REMB, as video-capable peers send in a
// compound with their receiver report): libre keeps a reference to the bytes
// it came in. The datagram lies after zeroed bytes, as in a receive buffer,
// which must never be taken for part of an allocation.
TEST(RtcpSession, ApplicationFeedbackInACompoundIsReadSafely) {
    RtcpSession alice(0xA11CE);
    RtcpSession bob(0xB0B);
    std::uint8_t packet[512];
    const std::size_t sr =
        alice.Build(true, SenderCounters{50, 8000, 1234}, nullptr, 0, packet, sizeof packet);
    ASSERT_TRUE(bob.Receive(packet, sr));
    ReceiveStatistics::Report report;
    report.extended_max = 49;

    std::array<std::uint8_t, 512> received{};
    constexpr std::size_t kAt = 64;
    const std::size_t rr =
        bob.Build(false, SenderCounters{}, &report, 0xA11CE, received.data() + kAt, 256);
    ASSERT_GT(rr, 8u);
    const std::uint8_t remb[] = {0x8F, 206,  0x00, 0x05, 0x00, 0x00, 0x0B, 0x0B,
                                 0x00, 0x00, 0x00, 0x00, 'R',  'E',  'M',  'B',
                                 0x01, 0x03, 0x20, 0x00, 0x00, 0x0A, 0x11, 0xCE};
    std::copy(std::begin(remb), std::end(remb), received.begin() + kAt + rr);
    EXPECT_TRUE(alice.Receive(received.data() + kAt, rr + sizeof remb));
    EXPECT_GE(alice.RttMs(), 0) << "the report before the feedback still counts";
    // Feedback first, directly after zeroed bytes.
    std::array<std::uint8_t, 128> alone{};
    std::copy(std::begin(remb), std::end(remb), alone.begin() + kAt);
    EXPECT_TRUE(alice.Receive(alone.data() + kAt, sizeof remb));
}

}  // namespace
}  // namespace voicekit
