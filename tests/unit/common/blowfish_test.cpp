/*
 * Checks spBlowfish against known ciphertexts and pins down how it keys and lays out blocks.
 * SetKey has to succeed before CryptBlock, Crypt or EncryptBuffer are used. The tests confirm that
 * the key repeats cyclically, that re-keying replaces earlier state, and that block bytes enter
 * words most significant first. They also check that EncryptBuffer pads its input to whole 8-byte
 * blocks and enciphers each on its own. FromHex and ToHex move between the vectors' hex text and
 * bytes.
 */
#include "blowfish.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "build_settings.h"

namespace {

std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    // Reads two digits at a time. A lone trailing digit is ignored, and a pair that is not hex
    // makes std::stoul throw.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::vector<std::uint8_t> FromText(const std::string& text) {
    return {text.begin(), text.end()};
}

std::string ToHex(const std::uint8_t* bytes, std::size_t length) {
    // Uppercase digits, so results compare directly with the vector strings.
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (std::size_t i = 0; i < length; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 15];
    }
    return hex;
}

// A key in bytes, with a plaintext block and its expected ciphertext, each as 16 hex digits.
struct Vector {
    std::vector<std::uint8_t> key;
    const char* plain;
    const char* cipher;
};

// Published Blowfish test vectors (8-byte keys and variable key lengths),
// plus the default trace key as cross-checked against another implementation.
const Vector kVectors[] = {
    {FromHex("0000000000000000"), "0000000000000000", "4EF997456198DD78"},
    {FromHex("FFFFFFFFFFFFFFFF"), "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {FromHex("3000000000000000"), "1000000000000001", "7D856F9A613063F2"},
    {FromHex("1111111111111111"), "1111111111111111", "2466DD878B963C9D"},
    {FromHex("0123456789ABCDEF"), "1111111111111111", "61F9C3802281B096"},
    {FromHex("FEDCBA9876543210"), "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {FromHex("7CA110454A1A6E57"), "01A1D6D039776742", "59C68245EB05282B"},
    {FromHex("0131D9619DC1376E"), "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {FromHex("F0"), "FEDCBA9876543210", "F9AD597C49DB005E"},
    {FromHex("F0E1D2C3B4A59687"), "FEDCBA9876543210", "E87A244E2CC85E82"},
    {FromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677"), "FEDCBA9876543210",
     "05044B62FA52D080"},
    {FromText("QV_Quill_Gate7"), "0000000000000000", "08AC9BAA0E6F9B85"},
    {FromText("QV_Quill_Gate7"), "0123456789ABCDEF", "3763C87CDCAAD30D"},
};

TEST(Blowfish, PublishedVectorsEncipherAndDecipher) {
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(ToHex(v.key.data(), v.key.size()) + " / " + v.plain);
        spBlowfish bf;
        ASSERT_TRUE(bf.SetKey(v.key.data(), v.key.size()));
        const auto plain = FromHex(v.plain);
        std::uint8_t block[8];
        bf.CryptBlock(plain.data(), block, spBlowfish::kEncipher);
        EXPECT_EQ(ToHex(block, 8), v.cipher);
        // Deciphering in place, with one buffer as both source and target, must restore the
        // plaintext.
        bf.CryptBlock(block, block, spBlowfish::kDecipher);
        EXPECT_EQ(ToHex(block, 8), v.plain);
    }
}

TEST(Blowfish, TraceKeyIsFourteenCharactersAndKeys) {
    // The build's trace key must be 14 characters long and accepted as a key.
    EXPECT_EQ(std::strlen(build_settings::kTraceKey), 14u);
    spBlowfish bf;
    EXPECT_TRUE(bf.SetKey(reinterpret_cast<const std::uint8_t*>(build_settings::kTraceKey),
                          std::strlen(build_settings::kTraceKey)));
}

TEST(Blowfish, FourteenByteKeyWrapsAfterItsLastByte) {
    // A 14-byte key and the same bytes written out to the 72-byte stream
    // length must key identically.
    const auto key = FromText("QV_Quill_Gate7");
    std::vector<std::uint8_t> stream;
    while (stream.size() < 72) stream.push_back(key[stream.size() % key.size()]);
    spBlowfish short_key, long_key;
    ASSERT_TRUE(short_key.SetKey(key.data(), key.size()));
    ASSERT_TRUE(long_key.SetKey(stream.data(), stream.size()));
    // Any block would do; equal outputs show that both keys built the same subkeys.
    std::uint32_t l1 = 7, r1 = 9, l2 = 7, r2 = 9;
    short_key.Crypt(l1, r1, spBlowfish::kEncipher);
    long_key.Crypt(l2, r2, spBlowfish::kEncipher);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
}

TEST(Blowfish, BytesEnterWordsMostSignificantFirst) {
    spBlowfish bf;
    const auto key = FromHex("0123456789ABCDEF");
    ASSERT_TRUE(bf.SetKey(key.data(), key.size()));
    // The 1 in the fourth byte must land in the low end of the left word, matching Crypt with left
    // = 1.
    const std::uint8_t block[8] = {0, 0, 0, 1, 0, 0, 0, 0};
    std::uint8_t via_bytes[8];
    bf.CryptBlock(block, via_bytes, spBlowfish::kEncipher);
    std::uint32_t left = 1, right = 0;
    bf.Crypt(left, right, spBlowfish::kEncipher);
    // The words are written back most significant byte first, to compare with CryptBlock's output.
    std::uint8_t via_words[8] = {
        static_cast<std::uint8_t>(left >> 24),  static_cast<std::uint8_t>(left >> 16),
        static_cast<std::uint8_t>(left >> 8),   static_cast<std::uint8_t>(left),
        static_cast<std::uint8_t>(right >> 24), static_cast<std::uint8_t>(right >> 16),
        static_cast<std::uint8_t>(right >> 8),  static_cast<std::uint8_t>(right)};
    EXPECT_EQ(ToHex(via_bytes, 8), ToHex(via_words, 8));
}

TEST(Blowfish, DecipherUndoesEncipherAfterReKeying) {
    spBlowfish bf;
    const auto first = FromText("first key");
    const auto second = FromText("another");
    ASSERT_TRUE(bf.SetKey(first.data(), first.size()));
    // Keying a second time must leave no trace of the first key, so the object must match a
    // freshly keyed one.
    ASSERT_TRUE(bf.SetKey(second.data(), second.size()));
    spBlowfish fresh;
    ASSERT_TRUE(fresh.SetKey(second.data(), second.size()));
    for (std::uint32_t seed = 0; seed < 64; ++seed) {
        // Spreads the 64 seeds over varied left and right words.
        std::uint32_t left = seed * 0x9E3779B9u, right = ~seed * 0x85EBCA6Bu;
        const std::uint32_t l0 = left, r0 = right;
        bf.Crypt(left, right, spBlowfish::kEncipher);
        std::uint32_t fl = l0, fr = r0;
        fresh.Crypt(fl, fr, spBlowfish::kEncipher);
        EXPECT_EQ(left, fl);
        EXPECT_EQ(right, fr);
        bf.Crypt(left, right, spBlowfish::kDecipher);
        EXPECT_EQ(left, l0);
        EXPECT_EQ(right, r0);
    }
}

TEST(Blowfish, EmptyKeyIsRefused) {
    spBlowfish bf;
    const std::uint8_t key[1] = {0};
    EXPECT_FALSE(bf.SetKey(key, 0));
    // A zero length and a null key are both refused.
    EXPECT_FALSE(bf.SetKey(nullptr, 8));
}

class BlowfishBuffer : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto key = FromText("buffer key");
        ASSERT_TRUE(bf.SetKey(key.data(), key.size()));
    }
    // Expects whole 8-byte blocks and enciphers each on its own, as the reference for
    // EncryptBuffer.
    std::string EncipherBlocks(std::vector<std::uint8_t> plain) {
        std::string hex;
        for (std::size_t i = 0; i < plain.size(); i += 8) {
            std::uint8_t out[8];
            bf.CryptBlock(plain.data() + i, out, spBlowfish::kEncipher);
            hex += ToHex(out, 8);
        }
        return hex;
    }
    spBlowfish bf;
};

TEST_F(BlowfishBuffer, ShortInputIsZeroPaddedToOneBlock) {
    const std::uint8_t input[5] = {'h', 'e', 'l', 'l', 'o'};
    std::array<std::uint8_t, 12> out;
    out.fill(0xEE);
    // Five bytes round up to one 8-byte block, which is the length returned.
    EXPECT_EQ(bf.EncryptBuffer(input, out.data(), 5, out.size()), 8u);
    EXPECT_EQ(ToHex(out.data(), 8), EncipherBlocks({'h', 'e', 'l', 'l', 'o', 0, 0, 0}));
    // Output bytes past the block keep their old value.
    EXPECT_EQ(ToHex(out.data() + 8, 4), "EEEEEEEE");
}

TEST_F(BlowfishBuffer, WholeBlocksKeepTheirLengthWithoutChaining) {
    std::vector<std::uint8_t> input(16, 'x');
    std::uint8_t out[16];
    EXPECT_EQ(bf.EncryptBuffer(input.data(), out, 16, sizeof out), 16u);
    // Equal plaintext blocks give equal ciphertext blocks, so blocks are not chained.
    EXPECT_EQ(ToHex(out, 8), ToHex(out + 8, 8));
    EXPECT_EQ(ToHex(out, 16), EncipherBlocks(input));
}

TEST_F(BlowfishBuffer, InPlaceEnciphersThePaddingAsItStands) {
    std::uint8_t buffer[8] = {'a', 'b', 'c', 'd', 'e', 'X', 'Y', 'Z'};
    // With one buffer as source and target, the three bytes past the input length are enciphered
    // as they stand, not zeroed.
    EXPECT_EQ(bf.EncryptBuffer(buffer, buffer, 5, sizeof buffer), 8u);
    EXPECT_EQ(ToHex(buffer, 8), EncipherBlocks({'a', 'b', 'c', 'd', 'e', 'X', 'Y', 'Z'}));
}

TEST_F(BlowfishBuffer, RefusesWithoutWritingWhenInputsAreMissingOrRoomIsShort) {
    const std::uint8_t input[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::uint8_t out[16];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(bf.EncryptBuffer(nullptr, out, 9, sizeof out), 0u);
    EXPECT_EQ(bf.EncryptBuffer(input, nullptr, 9, sizeof out), 0u);
    EXPECT_EQ(bf.EncryptBuffer(input, out, 0, sizeof out), 0u);
    // Nine bytes need 16 bytes of room, so 15 is too little.
    EXPECT_EQ(bf.EncryptBuffer(input, out, 9, 15), 0u);
    // None of the refused calls wrote to the output.
    EXPECT_EQ(ToHex(out, 16), std::string(32, 'E'));
}

}  // namespace
