/*
 * Tests EventRing, a ring of N 32-bit words. Reserve finds contiguous room for a record, Commit
 * advances the write index, and Front and Pop read back records whose header word packs a kind and
 * a length in words. A record that does not fit in the tail goes to the start, after a kind-0
 * filler covering the rest of the tail, and a reservation never lets the writer land on the
 * reader. RecordWords and WriteRecord size and lay out a fixed block followed by copied strings.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "events/event_ring.h"
#include "events/record_writer.h"

namespace telvane {
namespace {

// The table's indices assume N is 20000: a write at 19000 plus 1000 words reaches the end exactly.
constexpr std::uint32_t N = EventRing::kWords;

// One ring edge: starting indices, record size, whether it fits, where it lands, the write index
// after Commit, and whether a filler is expected at the old write index.
struct RingCase {
    const char* name;
    std::uint32_t read;
    std::uint32_t write;
    std::uint32_t words;
    bool fits;
    std::uint32_t record_at;  // where the record lands when it fits
    std::uint32_t write_after;
    bool filler;  // a filler record at the old write index
};

class RingEdges : public testing::TestWithParam<RingCase> {};

TEST_P(RingEdges, ReserveAndCommit) {
    const RingCase& c = GetParam();
    EventRing ring;
    ring.Allocate();
    ring.SetIndices(c.read, c.write);
    std::uint32_t* record = ring.Reserve(c.words);
    ASSERT_EQ(record != nullptr, c.fits);
    if (!c.fits) {
        EXPECT_EQ(ring.write_index(), c.write);
        return;
    }
    EXPECT_EQ(record - ring.storage().get(), static_cast<std::ptrdiff_t>(c.record_at));
    // The header is written before Commit, as a real writer does, so a reader never sees an unset
    // header.
    record[0] = EventRing::HeaderWord(5, static_cast<std::uint16_t>(c.words));
    ring.Commit(c.words);
    EXPECT_EQ(ring.write_index(), c.write_after);
    if (c.filler) {
        const std::uint32_t header = ring.storage()[c.write];
        // A filler has kind 0 and runs from the old write index to the end: 20000 - 19900 = 100
        // words.
        EXPECT_EQ(EventRing::KindOf(header), 0);
        EXPECT_EQ(EventRing::LengthOf(header), N - c.write);
    }
}

// Equal indices mean empty, so the writer may never catch up with the reader. At most N - 1 words
// fit in an empty ring, and a gap of 400 takes at most 399. Filling the tail exactly is allowed
// only when the reader is not at 0, since the write index would wrap to 0. A wrapped 200-word
// record must end strictly before the reader: it works with the reader at 300, but not at 200.
INSTANTIATE_TEST_SUITE_P(
    Table, RingEdges,
    testing::Values(
        RingCase{"EmptyRingWholeSizeNeverFits", 0, 0, N, false, 0, 0, false},
        RingCase{"EmptyRingOneLessFits", 0, 0, N - 1, true, 0, N - 1, false},
        RingCase{"ReaderAheadExactGapDropped", 500, 100, 400, false, 0, 0, false},
        RingCase{"ReaderAheadOneLessFits", 500, 100, 399, true, 100, 499, false},
        RingCase{"ReaderAtZeroExactTailDropped", 0, 19000, 1000, false, 0, 0, false},
        RingCase{"ReaderAtZeroTailLessOneFits", 0, 19000, 999, true, 19000, 19999, false},
        RingCase{"ExactTailWithReaderAheadFits", 100, 19000, 1000, true, 19000, 0, false},
        RingCase{"WrapWritesFiller", 300, 19900, 200, true, 0, 200, true},
        RingCase{"WrapNeedsStrictlyLessThanReader", 200, 19900, 200, false, 0, 0, false}),
    [](const testing::TestParamInfo<RingCase>& info) { return std::string(info.param.name); });

TEST(EventRing, ReaderSkipsFillerAndReadsRecordAtStart) {
    EventRing ring;
    ring.Allocate();
    // At 19990, an 8-word record ends at 19998, leaving a 2-word tail that is too small for the
    // 5-word record that follows.
    ring.SetIndices(19990, 19990);
    std::uint32_t* first = ring.Reserve(8);
    ASSERT_NE(first, nullptr);
    first[0] = EventRing::HeaderWord(2, 8);
    ring.Commit(8);
    ring.Pop();  // reader at 19998, writer at 19998
    std::uint32_t* second = ring.Reserve(5);
    ASSERT_EQ(second, ring.storage().get());
    second[0] = EventRing::HeaderWord(3, 5);
    ring.Commit(5);
    // The reader meets the 2-word filler first and skips it with Pop, then finds the kind-3 record
    // at index 0.
    ASSERT_EQ(EventRing::KindOf(ring.Front()[0]), 0);  // filler of 2 words
    EXPECT_EQ(EventRing::LengthOf(ring.Front()[0]), 2);
    ring.Pop();
    EXPECT_EQ(EventRing::KindOf(ring.Front()[0]), 3);
    ring.Pop();
    EXPECT_TRUE(ring.Empty());
}

TEST(RecordWriter, SizesAndCopiesStrings) {
    // 4 + 8 fixed + "abc\0" (4) + "\0" (1) = 17 bytes -> 5 words.
    struct Fixed {
        const char* a;
    } __attribute__((packed));
    static_assert(sizeof(Fixed) == 8);
    // A 4-byte header, the 8-byte block and "abc\0" give 16 bytes, and "" adds 1 terminator byte,
    // making 17, which rounds up to 5 words; a null string takes no bytes, giving 16 bytes and 4
    // words.
    EXPECT_EQ(RecordWords(8, {{0, "abc"}, {0, ""}}), 5u);
    EXPECT_EQ(RecordWords(8, {{0, "abc"}, {0, nullptr}}), 4u);

    EventRing ring;
    ring.Allocate();
    Fixed fixed{nullptr};
    // WriteRecord copies "hello" after the fixed block and points the field at offset 0 to that
    // copy inside the ring.
    ASSERT_TRUE(WriteRecord(ring, 9, &fixed, sizeof fixed,
                            std::initializer_list<StringField>{{0, "hello"}}));
    const std::uint32_t* record = ring.Front();
    EXPECT_EQ(EventRing::KindOf(record[0]), 9);
    EXPECT_EQ(EventRing::LengthOf(record[0]), 5);  // 4 + 8 + 6 = 18 bytes
    const char* copy;
    // memcpy reads the pointer because record + 1 is only 4-byte aligned.
    std::memcpy(&copy, record + 1, sizeof copy);
    EXPECT_STREQ(copy, "hello");
    // The copied string starts right after the 8-byte fixed block.
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(copy),
              reinterpret_cast<const std::uint8_t*>(record + 1) + 8);
}

}  // namespace
}  // namespace telvane
