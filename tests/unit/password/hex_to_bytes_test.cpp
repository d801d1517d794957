#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "password/credential_cipher.h"

namespace {

struct HexCase {
    const char* hex;
    std::vector<unsigned char> bytes;
};

TEST(HexToBytes, PairsParseLikeTheRuntimeLibrary) {
    const HexCase cases[] = {
        {"", {}},       {"00ff7A", {0x00, 0xFF, 0x7A}}, {"4G", {0x04}},
        {"G4", {0x00}}, {"ABC", {0xAB, 0x0C}},          {"zz10", {0x00, 0x10}},
    };
    for (const HexCase& c : cases) {
        SCOPED_TRACE(c.hex);
        std::array<unsigned char, 8> out;
        out.fill(0xEE);
        const std::size_t count = HexToBytes(c.hex, out);
        ASSERT_EQ(count, c.bytes.size());
        EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + count), c.bytes);
        EXPECT_EQ(out[count], 0);
    }
}

TEST(HexToBytes, NeverWritesPastItsField) {
    // A full field of hex fills the field exactly; the zero byte that would
    // end it has no room and is left out.
    std::array<unsigned char, 6> area;
    area.fill(0xEE);
    const std::size_t count = HexToBytes("0102030405060708", std::span(area).first(4));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(area, (std::array<unsigned char, 6>{1, 2, 3, 4, 0xEE, 0xEE}));
}

}  // namespace
