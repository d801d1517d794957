/*
 * Checks how CodecLists builds the allowed text and the full codec list from the fake kit, then
 * reorders them by a preference string, one table row per case, and what it gives with no kit at
 * all.
 */
#include <gtest/gtest.h>

#include "fake_kit.h"
#include "kit/codec_lists.h"

namespace telvane {
namespace {

using testing_support::FakeKit;

struct PreferenceCase {
    const char* name;
    const char* preferences;
    const char* result_text;
    std::vector<int> preferred;
};

class CodecPreferences : public testing::TestWithParam<PreferenceCase> {};

TEST_P(CodecPreferences, Apply) {
    FakeKit kit;
    CodecLists lists;
    lists.Build(&kit);
    EXPECT_EQ(lists.allowed[0], "PCMU G729 PCMA");
    // In the fake kit 0, 2 and 4 are the named PCMU, G729 and PCMA; 3 and 5 are the codecs that
    // are not words.
    EXPECT_EQ(lists.full, (std::vector<int>{0, 2, 3, 4, 5}));
    const PreferenceCase& c = GetParam();
    EXPECT_EQ(lists.ApplyPreferences(&kit, 0, c.preferences), c.result_text);
    EXPECT_EQ(lists.preferred, c.preferred);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CodecPreferences,
    testing::Values(
        // Word order wins; telephone-event and CN follow in the kit's order.
        PreferenceCase{"TwoKnownAndOneUnknown", "PCMA,G729 opus", "PCMA G729", {4, 2, 3, 5}},
        PreferenceCase{"CaseCounts", "pcma", "PCMU G729 PCMA", {0, 2, 4, 3, 5}},
        PreferenceCase{
            "EventCodecsAreNotWords", "telephone-event CN", "PCMU G729 PCMA", {0, 2, 4, 3, 5}},
        PreferenceCase{"NothingNamedFallsBackToAllowed", "", "PCMU G729 PCMA", {0, 2, 4, 3, 5}}),
    [](const testing::TestParamInfo<PreferenceCase>& info) {
        return std::string(info.param.name);
    });

TEST(CodecLists, WithoutAKitEverythingIsEmpty) {
    CodecLists lists;
    lists.Build(nullptr);
    // With no kit, the preference text and every list stay empty whatever is asked.
    EXPECT_EQ(lists.ApplyPreferences(nullptr, 7, "PCMU"), "");
    EXPECT_TRUE(lists.preferred.empty());
    EXPECT_TRUE(lists.full.empty());
}

}  // namespace
}  // namespace telvane
