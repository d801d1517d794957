/*
 * Checks the call table's slot allocation, id checks, timer list and ring of recent calls, then
 * the fixed-proxy callback and password masking. Ids are read as the slot number plus one in the
 * low byte, with a count of the slot's uses from bit 8 up: slot 0 first gives 0x101, and slot 10
 * on its second use gives 11 | (2 << 8).
 */
#include <gtest/gtest.h>

#include "calls/call_table.h"

namespace telvane {
namespace {

TEST(CallTable, ReusedSlotGetsANewIdAndTheOldOneIsNotFound) {
    CallTable table;
    CallObject* first = table.Allocate();
    ASSERT_NE(first, nullptr);
    const int old_id = first->id();
    EXPECT_EQ(old_id, 0x101);
    EXPECT_EQ(first->status, VRX_CALL_STAT_INITIAL);
    table.Free(*first);
    // Freeing makes the id unknown at once, before the slot is handed out again.
    EXPECT_EQ(table.Find(old_id), nullptr);
    CallObject* second = table.Allocate();
    EXPECT_EQ(second->id(), 0x201);
    // The old id stays unknown after reuse because its high part no longer matches the slot's use
    // count.
    EXPECT_EQ(table.Find(old_id), nullptr);
    EXPECT_EQ(table.Find(0x201), second);
}

TEST(CallTable, InvalidIdsAreNotFound) {
    CallTable table;
    table.Allocate();
    // Each is refused for its own reason: low byte 0 (0, 0x100), low byte 65 naming slot 64 past
    // the last (65, 0x141), a negative id, a free slot (0x102) and a use count the slot has not
    // reached (0x201).
    for (int id : {0, 65, 0x100, 0x141, -1, 0x102, 0x201}) {
        EXPECT_EQ(table.Find(id), nullptr) << std::hex << id;
    }
    EXPECT_NE(table.Find(0x101), nullptr);
}

TEST(CallTable, SixtyFourSlotsThenNone) {
    CallTable table;
    for (int i = 0; i < CallTable::kSlots; ++i) ASSERT_NE(table.Allocate(), nullptr);
    EXPECT_EQ(table.in_use(), 64);
    // With all 64 slots taken, Allocate returns null rather than reuse one.
    EXPECT_EQ(table.Allocate(), nullptr);
    table.Free(table.slot(10));
    CallObject* again = table.Allocate();
    ASSERT_NE(again, nullptr);
    // The only free slot is the one just freed, so it is the one handed out.
    EXPECT_EQ(again->slot, 10);
    EXPECT_EQ(again->id(), 11 | (2 << 8));
}

TEST(CallTable, TimersRunInDeadlineOrderAndFreeingTakesAnObjectOff) {
    CallTable table;
    CallObject* a = table.Allocate();
    CallObject* b = table.Allocate();
    CallObject* c = table.Allocate();
    table.StartTimer(*a, 300, TimerPurpose::kRetry);
    table.StartTimer(*b, 100, TimerPurpose::kRetry);
    table.StartTimer(*c, 200, TimerPurpose::kTransferWait);
    // NextDue is the earliest deadline among objects on the timer list.
    EXPECT_EQ(table.NextDue(), 100);
    table.Free(*c);
    // c, due at 200, was taken off the list by Free, so only b (100) is due by 250; a at 300 is
    // not yet.
    EXPECT_EQ(table.TakeDue(250), (std::vector<int>{b->id()}));
    EXPECT_EQ(table.NextDue(), 300);
    EXPECT_EQ(table.TakeDue(1000), (std::vector<int>{a->id()}));
    // An empty timer list reports LLONG_MAX.
    EXPECT_EQ(table.NextDue(), LLONG_MAX);
}

TEST(CallTable, RecentCallsRoundRobinOverEight) {
    CallTable table;
    // Entries go into eight places in turn, so the ninth lands where the first was; FindRecentCall
    // answers 0 for an id no longer held.
    for (int i = 1; i <= 9; ++i) table.RememberCall(i, "call-" + std::to_string(i));
    EXPECT_EQ(table.FindRecentCall("call-1"), 0);  // overwritten by the ninth
    EXPECT_EQ(table.FindRecentCall("call-9"), 9);
    EXPECT_EQ(table.FindRecentCall("call-2"), 2);
}

}  // namespace
}  // namespace telvane

#include "requests/fixed_proxy.h"

namespace telvane {
namespace {

TEST(FixedProxyCallback, GivesTheOneProxyOnceThenFails) {
    FixedProxy proxy{"proxy.example.test", 5080};
    char buffer[8];
    int port = 5060;
    int local = 0;
    int state = 0;
    // With state 0 the callback writes the proxy host, cut to fit the 8-byte buffer, sets the port
    // to 5080 and moves state to 1.
    EXPECT_EQ(FixedProxyCallback(1, 0, nullptr, 0, nullptr, nullptr, buffer, sizeof buffer, &port,
                                 &local, &proxy, &state),
              ProxyCallback_OK);
    EXPECT_STREQ(buffer, "proxy.e");  // cut to the buffer, terminated
    EXPECT_EQ(port, 5080);
    EXPECT_EQ(state, 1);
    // Once state is 1 the next call fails, so the single proxy is offered only once.
    EXPECT_EQ(FixedProxyCallback(1, 503, "x", 0, nullptr, nullptr, buffer, sizeof buffer, &port,
                                 &local, &proxy, &state),
              ProxyCallback_Failed);
}

TEST(MaskedSecret, NeverThePassword) {
    // One asterisk per character; an empty text stays empty and null prints as (null).
    EXPECT_STREQ(MaskedSecret("1234"), "****");
    EXPECT_STREQ(MaskedSecret(""), "");
    EXPECT_STREQ(MaskedSecret(nullptr), "(null)");
}

}  // namespace
}  // namespace telvane
