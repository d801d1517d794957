/*
 * Plugs the packet scrambler into the kit's external-encryption hooks: outgoing RTP and RTCP go
 * through Scramble, each with its own counter, and incoming packets of both kinds go through the
 * same Unscramble. Both counters start at a value drawn from std::random_device when the object is
 * built.
 */
#include "media/scramble_call.h"

#include <random>
#include <span>

#include "scramble/packet_scrambler.h"

namespace telvane::media {
namespace {

constexpr int kPacketBytes = voicekit::Encryption::kMaxPacketBytes;

void Scramble(std::atomic<std::uint32_t>& counter, const unsigned char* in, unsigned char* out,
              int bytes_in, int* bytes_out) {
    // A negative input length yields -1 bytes out without calling the scrambler.
    if (bytes_in < 0) {
        *bytes_out = -1;
        return;
    }
    // Only non-empty packets advance the counter; an empty one is scrambled with entry 0. Relaxed
    // order is enough, since only the value taken matters.
    std::uint32_t entry = bytes_in > 0 ? counter.fetch_add(1, std::memory_order_relaxed) : 0;
    *bytes_out = scramble::ScramblePacket({in, static_cast<std::size_t>(bytes_in)},
                                          {out, static_cast<std::size_t>(kPacketBytes)}, entry);
}

// RTP and RTCP start with a byte of 0x80 or more: never packed text, so no
// work buffer is needed.
void Unscramble(const unsigned char* in, unsigned char* out, int bytes_in, int* bytes_out) {
    if (bytes_in < 0) {
        *bytes_out = 0;
        return;
    }
    // The output is taken to hold kPacketBytes; a zero or negative result becomes 0 bytes out.
    const int restored = scramble::UnscramblePacket({in, static_cast<std::size_t>(bytes_in)}, {},
                                                    {out, static_cast<std::size_t>(kPacketBytes)});
    *bytes_out = restored > 0 ? restored : 0;
}

std::uint32_t RandomEntry() {
    std::random_device source;
    return source();
}

}  // namespace

ScrambleCall::ScrambleCall() : m_rtp_counter(RandomEntry()), m_rtcp_counter(RandomEntry()) {}

void ScrambleCall::encrypt(int, unsigned char* in_data, unsigned char* out_data, int bytes_in,
                           int* bytes_out) {
    Scramble(m_rtp_counter, in_data, out_data, bytes_in, bytes_out);
}

void ScrambleCall::decrypt(int, unsigned char* in_data, unsigned char* out_data, int bytes_in,
                           int* bytes_out) {
    Unscramble(in_data, out_data, bytes_in, bytes_out);
}

void ScrambleCall::encrypt_rtcp(int, unsigned char* in_data, unsigned char* out_data, int bytes_in,
                                int* bytes_out) {
    Scramble(m_rtcp_counter, in_data, out_data, bytes_in, bytes_out);
}

void ScrambleCall::decrypt_rtcp(int, unsigned char* in_data, unsigned char* out_data, int bytes_in,
                                int* bytes_out) {
    Unscramble(in_data, out_data, bytes_in, bytes_out);
}

}  // namespace telvane::media
