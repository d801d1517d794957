// scramble_bench [packets]
// The packet scrambler's cost on one core: scramble plus unscramble of a
// 172-byte RTP packet (G.711, 20 ms) and of a 900-byte SIP datagram, as
// time per packet and packets per second, then the share of one core it
// adds to a G.711 call with RTP scrambled (50 packets a second each way).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <span>
#include <vector>

#include "scramble/packet_scrambler.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace scramble = telvane::scramble;

// Nanoseconds for one scramble and one unscramble of `packet`.
double RoundTripNs(const std::vector<std::uint8_t>& packet, bool with_work, long packets) {
    std::vector<std::uint8_t> scrambled(packet.size() + 16);
    std::vector<std::uint8_t> work(with_work ? 8192 : 0);
    std::vector<std::uint8_t> restored(8192);
    std::uint32_t counter = 0;
    const int first = scramble::ScramblePacket(packet, scrambled, counter);
    const int back = scramble::UnscramblePacket(
        std::span(scrambled).first(static_cast<std::size_t>(first)), work, restored);
    if (back != static_cast<int>(packet.size()) ||
        !std::equal(packet.begin(), packet.end(), restored.begin())) {
        std::fprintf(stderr, "round trip failed\n");
        std::exit(1);
    }
    long checksum = 0;
    const auto start = Clock::now();
    for (long i = 0; i < packets; ++i) {
        const int length = scramble::ScramblePacket(packet, scrambled, counter);
        checksum += scramble::UnscramblePacket(
            std::span(scrambled).first(static_cast<std::size_t>(length)), work, restored);
    }
    const std::chrono::duration<double, std::nano> spent = Clock::now() - start;
    // Keeps the loop from being optimised away.
    if (checksum != packets * static_cast<long>(packet.size())) std::fprintf(stderr, "?\n");
    return spent.count() / static_cast<double>(packets);
}

}  // namespace

int main(int argc, char** argv) {
    const long packets = argc > 1 ? std::atol(argv[1]) : 2000000;
    std::mt19937 random(19);
    // RTP: a 12-byte header starting 0x80, then 160 bytes of G.711 payload.
    std::vector<std::uint8_t> rtp(172);
    for (auto& byte : rtp) byte = static_cast<std::uint8_t>(random());
    rtp[0] = 0x80;
    // SIP: text only, so it travels packed.
    std::vector<std::uint8_t> sip(900);
    const char* line = "Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK-bench\r\n";
    for (std::size_t i = 0; i < sip.size(); ++i) {
        sip[i] = static_cast<std::uint8_t>(line[i % 54]);
    }

    const double rtp_ns = RoundTripNs(rtp, false, packets);
    const double sip_ns = RoundTripNs(sip, true, packets / 4);
    std::printf("RTP 172 bytes: %.1f ns per packet (scramble + unscramble), %.0f packets/s\n",
                rtp_ns, 1e9 / rtp_ns);
    std::printf("SIP 900 bytes: %.1f ns per datagram (scramble + unscramble), %.0f datagrams/s\n",
                sip_ns, 1e9 / sip_ns);
    // A G.711 call scrambles 50 packets a second and unscrambles 50: the
    // time of 50 round trips a second.
    const double call_share = 50.0 * rtp_ns / 1e9 * 100.0;
    std::printf("G.711 call with RTP scrambled: %.5f %% of one core\n", call_share);
    return 0;
}
