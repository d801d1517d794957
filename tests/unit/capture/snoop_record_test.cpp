#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "capture/capture_clock.h"
#include "capture/snoop_record.h"

namespace telvane::capture {
namespace {

sockaddr_in Address(const char* ip, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, ip, &address.sin_addr);
    return address;
}

TEST(SnoopRecord, FileHeaderNamesVersionTwoOverEthernet) {
    const auto header = FileHeader();
    const std::vector<std::uint8_t> expected = {'s', 'n', 'o', 'o', 'p', 0, 0, 0,
                                                0,   0,   0,   2,   0,   0, 0, 4};
    EXPECT_EQ(std::vector<std::uint8_t>(header.begin(), header.end()), expected);
}

TEST(SnoopRecord, Ipv4HeaderChecksums) {
    struct Case {
        std::vector<std::uint8_t> header;  // checksum field 0
        std::uint16_t checksum;
    };
    const Case cases[] = {
        // A textbook header: 192.168.0.1 -> 192.168.0.199, 115 bytes.
        {{0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11,
          0x00, 0x00, 0xc0, 0xa8, 0x00, 0x01, 0xc0, 0xa8, 0x00, 0xc7},
         0xb861},
        // Sums that carry more than once.
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
          0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
         0x0000},
        {std::vector<std::uint8_t>(20, 0), 0xffff},
    };
    for (const Case& c : cases) EXPECT_EQ(Ipv4HeaderChecksum(c.header.data()), c.checksum);
}

TEST(SnoopRecord, RecordHeaderCarriesLengthsTimeAndAddresses) {
    const auto r = RecordHeader(Address("10.1.2.3", 5060), Address("192.0.2.9", 40000), 5,
                                {0x01020304, 999999});
    const std::vector<std::uint8_t> expected = {
        0,    0,    0,    47,   0,    0,    0,    47,   0,   0,  0, 71, 0,    0,
        0,    0,                                         // lengths, drops
        1,    2,    3,    4,    0x00, 0x0f, 0x42, 0x3f,  // seconds, micro
        0,    0,    192,  0,    2,    9,    0,    0,    10,  1,  2, 3,  0x08, 0x00,  // Ethernet
        0x45, 0xb8, 0,    33,   0,    0,    0x40, 0x00, 255, 17, 0, 0,               // IPv4 ...
        10,   1,    2,    3,    192,  0,    2,    9,   // ... addresses
        0x13, 0xc4, 0x9c, 0x40, 0,    13,   0,    0};  // UDP
    std::vector<std::uint8_t> got(r.begin(), r.end());
    // The checksum is checked apart: the header with it sums to 0xffff.
    const std::uint16_t checksum = static_cast<std::uint16_t>(got[48] << 8 | got[49]);
    EXPECT_EQ(Ipv4HeaderChecksum(&got[38]), 0);
    EXPECT_NE(checksum, 0);
    got[48] = got[49] = 0;
    EXPECT_EQ(got, expected);
}

TEST(CaptureClock, FollowsTheMonotonicClockAndResynchronisesOnJumps) {
    struct Step {
        std::int64_t system_ns;
        std::int64_t monotonic_ns;
        std::uint32_t seconds;
        std::uint32_t microseconds;
    };
    // The system time starts at 1000 s; the monotonic clock at 50 s.
    const Step steps[] = {
        {1000'000'000'000, 50'000'000'000, 1000, 0},
        // Coarse system time, finer monotonic steps: the monotonic wins.
        {1000'000'000'000, 50'000'250'000, 1000, 250},
        {1000'001'000'000, 50'001'300'400, 1000, 1300},  // 1300.4 us rounds down
        {1000'001'000'000, 50'001'300'600, 1000, 1301},  // 1300.6 us rounds up
        // The system time went back: it is taken as it is.
        {990'000'000'000, 50'002'000'000, 990, 0},
        // A jump of 5 s or more forward, likewise.
        {995'000'000'000, 50'003'000'000, 995, 0},
        {995'000'000'000, 50'003'000'010, 995, 0},
    };
    std::size_t at = 0;
    CaptureClock clock([&] {
        const Step& s = steps[at];
        return CaptureClock::Reading{s.system_ns, s.monotonic_ns};
    });
    for (; at < std::size(steps); ++at) {
        const Timestamp t = clock.Now();
        EXPECT_EQ(t.seconds, steps[at].seconds) << "step " << at;
        EXPECT_EQ(t.microseconds, steps[at].microseconds) << "step " << at;
    }
}

}  // namespace
}  // namespace telvane::capture
