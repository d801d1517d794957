/*
 * Checks that spByteBuffer keeps every unread byte when reserving and appending, compacting before
 * it grows. Also checks that spCipherWriter gives the same output for a stream whether it is fed
 * whole or in 3-byte pieces into 9-byte output areas. Full 8-byte blocks stay pending until there
 * is room for them.
 */
#include "trace/byte_buffer.h"

#include <gtest/gtest.h>

#include <string>

#include "trace/cipher_writer.h"

namespace {

std::string Unread(const spByteBuffer& buffer) {
    // Copies the unread part into a string so whole contents can be compared.
    return {reinterpret_cast<const char*>(buffer.Unread()), buffer.UnreadLength()};
}

const std::uint8_t* Bytes(const std::string& text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

TEST(ByteBuffer, GrowingKeepsEveryPendingByte) {
    spByteBuffer buffer(16);
    const std::string text = "0123456789abcdef";
    ASSERT_EQ(buffer.Append(Bytes(text), 16), 0);
    buffer.Consume(4);
    // Reserve grows the capacity to exactly 64 and keeps the 12 unread bytes. A smaller Reserve
    // changes nothing.
    ASSERT_EQ(buffer.Reserve(64), 0);
    EXPECT_EQ(buffer.Capacity(), 64u);
    EXPECT_EQ(Unread(buffer), "456789abcdef");
    EXPECT_EQ(buffer.Reserve(8), 0);
    EXPECT_EQ(buffer.Capacity(), 64u);
    EXPECT_EQ(Unread(buffer), "456789abcdef");
}

TEST(ByteBuffer, AppendCompactsThenGrowsInSteps) {
    spByteBuffer buffer(16);
    const std::string head = "0123456789";
    ASSERT_EQ(buffer.Append(Bytes(head), head.size()), 0);
    buffer.Consume(8);
    const std::string more = "abcdefghijklmn";
    // 2 unread bytes plus 14 new ones fill 16 exactly, so moving the unread bytes to the front
    // avoids growth.
    ASSERT_EQ(buffer.Append(Bytes(more), more.size()), 0);
    EXPECT_EQ(buffer.Capacity(), 16u);
    EXPECT_EQ(Unread(buffer), "89abcdefghijklmn");

    const std::string big(600, 'z');
    // 616 bytes are needed, and doubling from 16 first reaches 1024.
    ASSERT_EQ(buffer.Append(Bytes(big), big.size()), 0);
    EXPECT_EQ(buffer.Capacity(), 1024u);
    EXPECT_EQ(Unread(buffer), "89abcdefghijklmn" + big);

    spByteBuffer empty;
    // A default-constructed buffer still takes an append.
    ASSERT_EQ(empty.Append(Bytes(head), head.size()), 0);
    EXPECT_EQ(Unread(empty), head);
}

TEST(CipherWriter, StreamEnciphersTheSameHoweverItIsSplitAndNeverOverrunsOutput) {
    const std::uint8_t key[] = {'k', 'e', 'y'};
    const std::string stream = "a stream of bytes that is not a multiple of eight long";
    spCipherWriter whole;
    ASSERT_TRUE(whole.SetKey(key, sizeof key));
    std::uint8_t expected[64] = {};
    std::size_t expected_length = whole.Encipher(Bytes(stream), stream.size(), expected, 64);
    expected_length += whole.Flush(expected + expected_length, 64 - expected_length);
    // The 54-byte stream gives 6 full blocks plus a final 8-byte block from Flush, 56 bytes in
    // all.
    ASSERT_EQ(expected_length, 56u);

    spCipherWriter pieces;
    ASSERT_TRUE(pieces.SetKey(key, sizeof key));
    std::string produced;
    std::uint8_t out[16];
    for (std::size_t i = 0; i < stream.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, stream.size() - i);
        // An output area of 9 bytes holds one block: the rest waits.
        const std::size_t got = pieces.Encipher(Bytes(stream) + i, n, out, 9);
        EXPECT_LE(got, 8u);
        produced.append(reinterpret_cast<char*>(out), got);
    }
    // Full blocks still pending are drained with empty input before Flush handles the partial
    // rest.
    while (pieces.PendingLength() >= 8) {
        const std::size_t got = pieces.Encipher(nullptr, 0, out, sizeof out);
        produced.append(reinterpret_cast<char*>(out), got);
    }
    const std::size_t last = pieces.Flush(out, sizeof out);
    produced.append(reinterpret_cast<char*>(out), last);
    EXPECT_EQ(produced, std::string(reinterpret_cast<char*>(expected), expected_length));
    // Flush leaves nothing pending.
    EXPECT_EQ(pieces.PendingLength(), 0u);
}

}  // namespace
