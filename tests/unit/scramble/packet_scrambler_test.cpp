// The packet scrambler with the key this build uses: datagram layout, the
// three payload forms, failures that must leave the output alone, and round
// trips of random packets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "scramble/packet_scrambler.h"
#include "scramble/scramble_key.h"

namespace telvane::scramble {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The key entry a counter selects; counters wrap modulo kKeyEntries.
const KeyEntry& Entry(std::uint32_t counter) {
    return BuiltInKey().entries[counter % kKeyEntries];
}

// The unmasked type byte of a scrambled datagram.
std::uint8_t TypeByte(const Bytes& scrambled) {
    // The first byte is masked by XOR with up to four following bytes, and XORing them back gives
    // the type; in a 3-byte datagram only bytes 1 and 2 take part.
    std::uint8_t type = scrambled[0];
    for (std::size_t i = 1; i < std::min<std::size_t>(scrambled.size(), 5); ++i)
        type ^= scrambled[i];
    return type;
}

struct Restored {
    int result;
    Bytes bytes;
};

// The output is prefilled with 0xEE, so a test can see whether a failed call wrote to it; on
// success it is cut to the returned length.
Restored Unscramble(const Bytes& scrambled, std::size_t work_size, std::size_t out_size) {
    Bytes work(work_size);
    Bytes out(out_size, 0xEE);
    const int result = UnscramblePacket(scrambled, work, out);
    if (result > 0) out.resize(static_cast<std::size_t>(result));
    return {result, out};
}

Bytes Scramble(const Bytes& packet, std::uint32_t& counter) {
    // Eight spare bytes leave room for the type byte and the entry's fillers.
    Bytes out(packet.size() + 8);
    const int length = ScramblePacket(packet, out, counter);
    // A negative result leaves an empty vector.
    out.resize(static_cast<std::size_t>(std::max(length, 0)));
    return out;
}

TEST(PacketScrambler, FormsAndLengthsByTable) {
    Bytes rtp = {0x80, 0x00, 0x12, 0x34, 0, 0, 0, 160, 1, 2, 3, 4};
    Bytes rtp_marked = rtp;
    rtp_marked[0] = 0x81;
    struct Case {
        const char* name;
        Bytes packet;
        std::size_t body;  // bytes of payload before fillers
        std::uint8_t form;
    };
    // Seven-bit packing sets the body lengths: 1 character takes 1 byte, 7 characters take 49 bits
    // or 7 bytes, 8 take 56 bits or 7 bytes, and the 18-character SIP line takes 126 bits or 16
    // bytes.
    const Case cases[] = {
        {"1-byte text", Text("A"), 1, 0x80},
        {"7 characters end in 7 pad bits", Text("INVITE "), 7, 0x80},
        {"8 characters pack to exactly 7 bytes", Text("REGISTER"), 7, 0x80},
        {"SIP line", Text("SIP/2.0 200 OK\r\n\r\n"), 16, 0x80},
        {"RTP travels one byte shorter", rtp, 11, 0x40},
        {"no leading 0x80", rtp_marked, 12, 0x00},
        {"text with a byte 0", Bytes{'a', 0, 'b'}, 3, 0x00},
        {"packing abandoned at the last byte", Bytes{'a', 'b', 'c', 0xC8}, 4, 0x00},
    };
    for (const Case& c : cases) {
        // Three entries in a row, so each case meets different filler counts.
        for (std::uint32_t start = 0; start < 3; ++start) {
            // Counters 0, 11 and 22 pick three different entries.
            std::uint32_t counter = start * 11;
            const KeyEntry& entry = Entry(counter);
            const Bytes scrambled = Scramble(c.packet, counter);
            SCOPED_TRACE(std::string(c.name) + " entry " + std::to_string(start * 11));
            // Each scramble spends exactly one entry.
            EXPECT_EQ(counter, start * 11 + 1);
            // A datagram is one type byte, then the body, then as many fillers as the entry names.
            ASSERT_EQ(scrambled.size(), 1 + c.body + entry.fillers);
            // The type byte carries the form in its high bits and the entry's tag in its low bits.
            EXPECT_EQ(TypeByte(scrambled), c.form | entry.tag);
            // Unscrambling takes no counter, so all it needs comes from the datagram and the
            // built-in key.
            const Restored restored = Unscramble(scrambled, 2048, 2048);
            EXPECT_EQ(restored.result, static_cast<int>(c.packet.size()));
            EXPECT_EQ(restored.bytes, c.packet);
        }
    }
}

TEST(PacketScrambler, MixingIsItsOwnInverseAtEveryLength) {
    // A hand-worked vector pins the bit order the far end must share.
    Bytes three = {0x12, 0x34, 0x56};
    MixPacketHalves(three, 0x0F, 0x01);
    EXPECT_EQ(three, (Bytes{0x17, 0x35, 0x53}));

    std::mt19937 random(7);
    // Lengths run from empty to a full-size packet, both odd and even.
    for (const std::size_t length : {0, 1, 2, 3, 4, 5, 7, 8, 9, 31, 1600}) {
        for (const auto& [mask, flip] :
             {std::pair{0x00, 0x00}, {0xFF, 0x00}, {0x5A, 0xC3}, {0x81, 0xFF}}) {
            Bytes span(length);
            for (auto& byte : span) byte = static_cast<std::uint8_t>(random());
            const Bytes original = span;
            MixPacketHalves(span, static_cast<std::uint8_t>(mask), static_cast<std::uint8_t>(flip));
            // Only a non-zero flip on a non-empty span is required to change the bytes.
            if (flip != 0 && length > 0) {
                EXPECT_NE(span, original) << length;
            }
            MixPacketHalves(span, static_cast<std::uint8_t>(mask), static_cast<std::uint8_t>(flip));
            EXPECT_EQ(span, original) << "length " << length << " mask " << mask;
        }
    }
}

TEST(PacketScrambler, ConsecutivePacketsUseConsecutiveEntries) {
    const Bytes packet = Text("OPTIONS sip:1001@127.0.0.1 SIP/2.0\r\n\r\n");
    std::uint32_t counter = 31;  // wraps from the last entry to the first
    const Bytes first = Scramble(packet, counter);
    const Bytes second = Scramble(packet, counter);
    EXPECT_EQ(counter, 33u);
    // The low five bits of the type byte are the entry's tag.
    EXPECT_EQ(TypeByte(first) & 0x1F, Entry(31).tag);
    EXPECT_EQ(TypeByte(second) & 0x1F, Entry(0).tag);
    // The same packet under two entries gives different datagrams.
    EXPECT_NE(first, second);
    EXPECT_EQ(Unscramble(first, 2048, 2048).bytes, packet);
    EXPECT_EQ(Unscramble(second, 2048, 2048).bytes, packet);

    std::uint32_t untouched = 5;
    Bytes out(16);
    // An empty packet gives 0 and leaves the counter alone, unlike a failure for lack of room.
    EXPECT_EQ(ScramblePacket({}, out, untouched), 0);
    EXPECT_EQ(untouched, 5u);
}

TEST(PacketScrambler, ScramblingRefusesAnOutputTooSmall) {
    for (std::uint32_t start = 0; start < kKeyEntries; ++start) {
        const Bytes packet = {0x90, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        std::uint32_t counter = start;
        // A first byte of 0x90 rules out both packed text and the shorter 0x80 form, so the body
        // is the raw 10 bytes and needed is 1 + 10 + fillers.
        const std::size_t needed = 1 + packet.size() + Entry(start).fillers;
        Bytes out(needed - 1);
        EXPECT_EQ(ScramblePacket(packet, out, counter), kNoRoom);
        EXPECT_EQ(counter, start + 1) << "the entry is spent even on failure";
        out.resize(needed);
        counter = start;
        EXPECT_EQ(ScramblePacket(packet, out, counter), static_cast<int>(needed));
    }
}

// The number of an entry with the given filler count.
std::uint32_t EntryWithFillers(int fillers) {
    // Returns the first such entry; if none has that many fillers, a failure is recorded and 0 is
    // returned.
    for (std::uint32_t k = 0; k < kKeyEntries; ++k)
        if (Entry(k).fillers == fillers) return k;
    ADD_FAILURE() << "no entry with " << fillers << " fillers";
    return 0;
}

TEST(PacketScrambler, UnscramblingRejectsWithoutTouchingTheOutput) {
    const Bytes text = Text("REGISTER sip:127.0.0.1 SIP/2.0\r\n");
    // With one filler, packed.size() - 2 equals the packed body, one byte less than the body and
    // filler that follow the type byte.
    std::uint32_t counter = EntryWithFillers(1);
    const Bytes packed = Scramble(text, counter);
    Bytes rtp = {0x80, 0x08, 0, 1, 0, 0, 0, 160, 9, 9, 9, 9, 0xD5, 0xD5};
    counter = EntryWithFillers(2);
    // The 14-byte RTP packet loses its leading 0x80, so the datagram is 1 + 13 + 2 = 16 bytes,
    // which is rtp.size() + 2, the exact room the in-place case needs.
    const Bytes leading80 = Scramble(rtp, counter);
    Bytes plain_bad_form = leading80;
    plain_bad_form[0] ^= 0x20;  // form bits 0x60
    // Two bytes naming an entry with two fillers: nothing is left.
    const std::uint8_t tag = Entry(EntryWithFillers(2)).tag;
    // The two bytes XOR back to the bare tag, that is form 0x00, and the single byte after the
    // type byte is all filler.
    const Bytes only_fillers = {static_cast<std::uint8_t>(tag ^ 0x41), 0x41};

    struct Case {
        const char* name;
        Bytes in;
        std::size_t work;
        std::size_t out;
        int result;
    };
    // Input too short to hold a type byte and a payload gives 0, not an error code.
    const Case cases[] = {
        {"empty", {}, 64, 64, 0},
        {"1 byte", {0x42}, 64, 64, 0},
        {"packed without a work buffer", packed, 0, 2048, kMalformed},
        {"packed, work buffer one short", packed, packed.size() - 2, 2048, kNoRoom},
        {"packed, output one short", packed, 2048, text.size() - 1, kMalformed},
        {"packed, output exact", packed, 2048, text.size(), static_cast<int>(text.size())},
        {"0x80 form in place", leading80, 0, rtp.size() + 2, static_cast<int>(rtp.size())},
        {"0x80 form in place, no room", leading80, 0, leading80.size() - 1, kNoRoom},
        {"0x80 form, output one short", leading80, 2048, rtp.size() - 1, kMalformed},
        {"0x80 form, no output at all", leading80, 0, 0, kNoRoom},
        {"invalid form bits", plain_bad_form, 2048, 2048, kMalformed},
        {"invalid form bits, no work buffer", plain_bad_form, 0, 2048, kMalformed},
        {"nothing left after the fillers", only_fillers, 0, 64, kMalformed},
    };
    for (const Case& c : cases) {
        const Restored restored = Unscramble(c.in, c.work, c.out);
        EXPECT_EQ(restored.result, c.result) << c.name;
        // Zero and negative results alike must leave every sentinel byte in place.
        if (restored.result <= 0) {
            EXPECT_TRUE(std::all_of(restored.bytes.begin(), restored.bytes.end(),
                                    [](std::uint8_t byte) { return byte == 0xEE; }))
                << c.name << ": output written on failure";
        }
    }
}

TEST(PacketScrambler, RandomPacketsComeBackInEveryForm) {
    // A fixed seed makes every run see the same packets.
    std::mt19937 random(20261213);
    std::uniform_int_distribution<std::size_t> length_of(0, 1600);
    // Bytes from 1 to 127 keep text packable into seven bits.
    std::uniform_int_distribution<int> text_byte(1, 127);
    std::uniform_int_distribution<int> any_byte(0, 255);
    std::uint32_t counter = 0;
    Bytes packet, scrambled(1700), work(1700), out(1700);
    for (const std::uint8_t form : {0x80, 0x40, 0x00}) {
        for (int i = 0; i < 100000; ++i) {
            std::size_t length = length_of(random);
            // A lone 0x80 byte leaves an empty payload, which cannot travel.
            if (form == 0x40) length = std::max<std::size_t>(length, 2);
            packet.resize(length);
            for (auto& byte : packet)
                byte =
                    static_cast<std::uint8_t>(form == 0x80 ? text_byte(random) : any_byte(random));
            if (form == 0x40) packet[0] = 0x80;
            // For the raw form, a leading 0x80 is moved off so the media form is not chosen, and
            // one byte gets its high bit set so packing fails. If that byte lands first as exactly
            // 0x80 it becomes 0, and a zero byte also forces the raw form.
            if (form == 0x00 && length > 0) {
                if (packet[0] == 0x80) packet[0] = 0x81;
                packet[random() % length] = static_cast<std::uint8_t>(0x80 | random());
                if (packet[0] == 0x80) packet[0] = 0;
            }
            const int sent = ScramblePacket(packet, scrambled, counter);
            if (length == 0) {
                ASSERT_EQ(sent, 0);
                continue;
            }
            // Every non-empty packet gives more than one byte.
            ASSERT_GT(sent, 1);
            const auto wire = std::span(scrambled).first(static_cast<std::size_t>(sent));
            ASSERT_EQ(TypeByte(Bytes(wire.begin(), wire.end())) & 0xE0, form);
            // Media comes without a work buffer; SIP with one.
            const bool in_place = form != 0x80 && i % 2 == 1;
            const int got =
                UnscramblePacket(wire, in_place ? std::span<std::uint8_t>() : work, out);
            ASSERT_EQ(got, static_cast<int>(length)) << "form " << int{form} << " packet " << i;
            // Only the first length bytes of out are compared, since the rest may still hold an
            // earlier packet.
            ASSERT_TRUE(std::equal(packet.begin(), packet.end(), out.begin()))
                << "form " << int{form} << " packet " << i;
        }
    }
}

}  // namespace
}  // namespace telvane::scramble
