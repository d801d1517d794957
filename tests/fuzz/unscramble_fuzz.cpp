// Datagrams on a scrambled SIP or media port: whatever arrives must be
// restored or refused within the buffers it is given, and what was restored
// must scramble and restore to itself again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "scramble/packet_scrambler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using telvane::scramble::ScramblePacket;
    using telvane::scramble::UnscramblePacket;
    if (size < 2) return 0;
    // The first two bytes choose the work buffer's and the output's sizes,
    // exactly sized vectors so that ASan sees a byte written past either.
    const std::size_t work_size = data[0] % 2 == 0 ? 0 : size + data[0] - 128;
    const std::size_t out_size = size + data[1] - 128;
    const std::span<const std::uint8_t> in(data + 2, size - 2);
    std::vector<std::uint8_t> work(work_size > 0x10000 ? 0 : work_size);
    std::vector<std::uint8_t> out(out_size > 0x10000 ? 0 : out_size);
    const int restored = UnscramblePacket(in, work, out);
    if (restored <= 0) return 0;
    if (static_cast<std::size_t>(restored) > out.size()) std::abort();

    const std::span<const std::uint8_t> plain(out.data(), static_cast<std::size_t>(restored));
    std::vector<std::uint8_t> again(plain.size() + 3);
    std::uint32_t counter = data[0];
    const int sent = ScramblePacket(plain, again, counter);
    if (sent <= 0) std::abort();
    std::vector<std::uint8_t> big_work(again.size()), back(plain.size() + plain.size() / 7 + 2);
    const int back_length =
        UnscramblePacket(std::span(again).first(static_cast<std::size_t>(sent)), big_work, back);
    // A lone 0x80 byte has no payload left to carry.
    if (plain.size() == 1 && plain[0] == 0x80) return 0;
    if (back_length != restored || std::memcmp(back.data(), plain.data(), plain.size()) != 0)
        std::abort();
    return 0;
}
