/*
 * Unit tests for EventQueue, which takes engine events from writer calls, keeps them as records in
 * a ring, and hands them to up to eight registered listeners and an optional event callback. When
 * Open is given a notify function, each write calls it and the records wait until ProcessEvents
 * drains them. When Open is given nullptr, the writer delivers at once. Every kind reaches its
 * listener operation and is then followed by OnCallDetail with a kind code. The tests cover
 * listener limits, nested processing, full-ring drops, Close during delivery, and RemoveListener
 * waiting for a delivery that is still running.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "events/event_queue.h"

namespace telvane {
namespace {

// Records the incoming-call hook calls in order, so a test can check that the taken state is
// cleared before the listeners run and the reject check comes after them.
struct Hooks : IncomingCallHooks {
    std::vector<std::string> steps;
    void ClearTaken(int id) override { steps.push_back("clear " + std::to_string(id)); }
    void RejectIfUntaken(int id) override { steps.push_back("reject " + std::to_string(id)); }
};

// A listener that records what it was told, in order.
struct Recorder {
    // Delivered events as strings, with null pointers spelled "null", so whole sequences can be
    // compared.
    std::vector<std::string> seen;
    VrxCallListener listener{};
    // When set, OnCallStatus calls ProcessEvents from inside a delivery, which exercises nesting.
    EventQueue* queue = nullptr;
    // Starts at a value the nested call overwrites, so the test sees both that the nested call ran
    // and what it answered.
    int nested_result = 12345;

    Recorder() {
        // The lambdas capture nothing so that they convert to plain function pointers, and their
        // state reaches them only through this context, which comes back as their first argument.
        listener.context = this;
        listener.OnCallStatus = [](void* c, int id, int status, int code, const char* reason, int,
                                   const char* host, const char* text) {
            auto* self = static_cast<Recorder*>(c);
            // The text goes in brackets, so an empty string shows as "[]" and a null pointer as
            // "[null]", and the test can tell whether a string kept its null-ness through the
            // ring.
            self->seen.push_back("status " + std::to_string(id) + " " + std::to_string(status) +
                                 " " + std::to_string(code) + " " + (reason ? reason : "null") +
                                 " " + (host ? host : "null") + " [" + (text ? text : "null") +
                                 "]");
            if (self->queue) self->nested_result = self->queue->ProcessEvents();
        };
        listener.OnIncomingCall = [](void* c, int id, const VrxIncomingCallEvent* e) {
            static_cast<Recorder*>(c)->seen.push_back("incoming " + std::to_string(id) + " " +
                                                      e->caller_id);
        };
        listener.OnCallDetail = [](void* c, int code, const void*) {
            static_cast<Recorder*>(c)->seen.push_back("detail " + std::to_string(code));
        };
    }
};

// lock and hooks are declared before queue because members are built in declaration order and
// queue is built from them.
class EventQueueTest : public testing::Test {
  protected:
    EngineLock lock;
    Hooks hooks;
    EventQueue queue{lock, hooks};
    // Static because Notify is a plain function pointer with no context; SetUp resets it before
    // each test.
    static inline int notified = 0;
    static void Notify() { ++notified; }
    void SetUp() override { notified = 0; }
};

// Re-adding a listener that is already in the table succeeds without using a slot, so only the
// ninth distinct listener is refused; removing one frees its slot for it.
TEST_F(EventQueueTest, EightListenersAndTheNinthRefused) {
    VrxCallListener listeners[9]{};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(queue.AddListener(&listeners[i]), VRX_SUCCESS);
    EXPECT_EQ(queue.AddListener(&listeners[3]), VRX_SUCCESS);  // already there: nothing changes
    EXPECT_EQ(queue.AddListener(&listeners[8]), VRX_ERR_TOO_MANY_LISTENERS);
    EXPECT_EQ(queue.RemoveListener(&listeners[8]), VRX_EER_LISTENER_NOT_FOUND);
    EXPECT_EQ(queue.RemoveListener(&listeners[2]), VRX_SUCCESS);
    EXPECT_EQ(queue.AddListener(&listeners[8]), VRX_SUCCESS);
}

// With Open(nullptr) the write delivers at once, so the refused null add leaves the real listener
// getting both the status and its detail.
TEST_F(EventQueueTest, NullListenerIsRefusedAndDeliveryGoesOn) {
    Recorder recorder;
    queue.Open(nullptr);
    EXPECT_EQ(queue.AddListener(nullptr), VRX_FAILED);
    EXPECT_EQ(queue.AddListener(&recorder.listener), VRX_SUCCESS);
    queue.CallStatus(3, VRX_CALL_STAT_RINGING, 180, "Ringing", 0, nullptr, nullptr);
    EXPECT_EQ(recorder.seen.size(), 2u);  // the status and its detail
    EXPECT_EQ(queue.RemoveListener(nullptr), VRX_EER_LISTENER_NOT_FOUND);
}

// Removal moves the last entry into the freed place: removing a from [a, b, c] leaves [c, b], so
// listener order is not kept.
TEST(ListenerTable, RemovalMovesTheLastEntryIntoThePlace) {
    ListenerTable table;
    VrxCallListener a{}, b{}, c{};
    table.Add(&a);
    table.Add(&b);
    table.Add(&c);
    table.Remove(&a);
    ASSERT_EQ(table.size(), 2);
    EXPECT_EQ(table.at(0), &c);
    EXPECT_EQ(table.at(1), &b);
}

// Before Open, ProcessEvents answers not initialised and a write is dropped without any delivery.
TEST_F(EventQueueTest, ProcessEventsBeforeOpenIsNotInitialised) {
    EXPECT_EQ(queue.ProcessEvents(), VRX_ERR_NOT_INITIALIZED);
    queue.CallStatus(1, 2, 0, "x", 0, nullptr, nullptr);  // dropped, nothing to deliver to
}

TEST_F(EventQueueTest, NotifiedEventsReachListenersWithStringsAsGiven) {
    Recorder recorder;
    queue.AddListener(&recorder.listener);
    queue.Open(&Notify);
    // The id 0x101 shows as 257, and each status is followed by detail 5. The "" text arrives as
    // "[]" while the nullptr text of the next call arrives as "[null]".
    queue.CallStatus(0x101, VRX_CALL_STAT_RINGING, 180, "Ringing", 0, nullptr, "");
    queue.CallStatus(0x101, VRX_CALL_STAT_ANSWERED, 200, "OK", 0, nullptr, nullptr);
    // One notify per write, and no delivery until ProcessEvents drains the ring.
    EXPECT_EQ(notified, 2);
    EXPECT_TRUE(recorder.seen.empty());
    EXPECT_EQ(queue.ProcessEvents(), VRX_SUCCESS);
    const std::vector<std::string> expected = {"status 257 5 180 Ringing null []", "detail 5",
                                               "status 257 6 200 OK null [null]", "detail 5"};
    EXPECT_EQ(recorder.seen, expected);
    EXPECT_TRUE(queue.ring().Empty());
}

// Without a notify function, CallStatus delivers inside the writer call, so both entries are
// present as soon as it returns.
TEST_F(EventQueueTest, WithoutNotifyTheWriterDeliversAtOnce) {
    Recorder recorder;
    queue.AddListener(&recorder.listener);
    queue.Open(nullptr);
    queue.CallStatus(3, VRX_CALL_STAT_TRYING, 100, "Trying", 0, nullptr, nullptr);
    ASSERT_EQ(recorder.seen.size(), 2u);
    EXPECT_EQ(recorder.seen[0], "status 3 3 100 Trying null [null]");
}

// The listener calls ProcessEvents from inside OnCallStatus. The nested call answers VRX_SUCCESS
// but delivers nothing, so each record is seen once: status, detail, status, detail.
TEST_F(EventQueueTest, NestedProcessEventsAnswersZeroWithoutNestedDelivery) {
    Recorder recorder;
    recorder.queue = &queue;
    queue.AddListener(&recorder.listener);
    queue.Open(&Notify);
    queue.CallStatus(1, 3, 100, "a", 0, nullptr, nullptr);
    queue.CallStatus(1, 5, 180, "b", 0, nullptr, nullptr);
    EXPECT_EQ(queue.ProcessEvents(), VRX_SUCCESS);
    EXPECT_EQ(recorder.nested_result, VRX_SUCCESS);
    // Each record once, in order: the nested call delivered nothing.
    ASSERT_EQ(recorder.seen.size(), 4u);
    EXPECT_EQ(recorder.seen[0].substr(0, 12), "status 1 3 1");
    EXPECT_EQ(recorder.seen[2].substr(0, 12), "status 1 5 1");
}

// 0x102 shows as 258. The hooks bracket the listener delivery: clear first, the listener gets the
// incoming call and detail 4, then the reject check runs.
TEST_F(EventQueueTest, IncomingCallClearsTakenBeforeAndChecksAfterListeners) {
    Recorder recorder;
    queue.AddListener(&recorder.listener);
    queue.Open(&Notify);
    VrxIncomingCallEvent event{};
    event.call_id = 0x102;
    event.caller_id = "5551234";
    queue.IncomingCall(event);
    queue.ProcessEvents();
    EXPECT_EQ(hooks.steps, (std::vector<std::string>{"clear 258", "reject 258"}));
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"incoming 258 5551234", "detail 4"}));
}

// Judging by the counts checked here, the ring holds 20000 words. Each 8000-character record takes
// about 2000 words, so nine fit and the tenth is dropped and counted, and the queued ones are
// kept.
TEST_F(EventQueueTest, FullRingDropsNewEventsCountsThemAndKeepsQueuedOnes) {
    Recorder recorder;
    queue.AddListener(&recorder.listener);
    queue.Open(&Notify);
    const std::string big(8000, 'x');  // about 2000 words a record
    int written = 0;
    // Stops at the first drop, so written counts the nine stored writes plus the dropped one.
    while (queue.dropped() == 0 && written < 100) {
        queue.EngineNotify(1, "e", "t", "s", big.c_str());
        ++written;
    }
    EXPECT_EQ(queue.dropped(), 1u);
    EXPECT_EQ(written - 1, 9);  // nine fit in 20000 words, the tenth does not
    // A small record still fits in the space the tenth big one could not use, so the drop count
    // stays at 1.
    queue.CallStatus(1, 2, 0, nullptr, 0, nullptr, nullptr);  // small: still fits
    EXPECT_EQ(queue.dropped(), 1u);
    queue.ProcessEvents();
    // Nine notify records (detail only: the recorder has no notify hook) and the status pair.
    EXPECT_EQ(recorder.seen.size(), 11u);
}

// A second SetEventCallback replaces the first rather than adding to it, and nullptr removes it,
// so the later hold reaches no callback.
TEST_F(EventQueueTest, EventCallbackRegistersOnceAndNullLeavesItRemoved) {
    // Static because the lambdas below must capture nothing to convert to function pointers.
    static std::vector<std::string> calls;
    calls.clear();
    queue.Open(&Notify);
    // Unary plus turns the captureless lambda into a plain function pointer.
    auto first = +[](int code, const void*) { calls.push_back("first " + std::to_string(code)); };
    auto second = +[](int code, const void*) { calls.push_back("second " + std::to_string(code)); };
    queue.SetEventCallback(first);
    queue.SetEventCallback(second);
    queue.HoldStatus(1, VRX_HOLD_LOCAL);
    queue.ProcessEvents();
    EXPECT_EQ(calls, (std::vector<std::string>{"second 8"}));
    queue.SetEventCallback(nullptr);
    queue.HoldStatus(1, 0);
    queue.ProcessEvents();
    EXPECT_EQ(calls.size(), 1u);
}

// A listener that calls Close during delivery stops it: the second hold record is never delivered.
// The running ProcessEvents still answers success, and the next call answers not initialised.
TEST_F(EventQueueTest, ListenerThatTerminatesMidDeliveryStopsIt) {
    struct Closer {
        VrxCallListener listener{};
        EventQueue* queue;
        int calls = 0;
    } closer;
    closer.queue = &queue;
    closer.listener.context = &closer;
    closer.listener.OnHoldStatus = [](void* c, int, int) {
        auto* self = static_cast<Closer*>(c);
        ++self->calls;
        self->queue->Close();
    };
    queue.AddListener(&closer.listener);
    queue.Open(&Notify);
    queue.HoldStatus(1, 1);
    queue.HoldStatus(1, 2);
    EXPECT_EQ(queue.ProcessEvents(), VRX_SUCCESS);
    EXPECT_EQ(closer.calls, 1);
    EXPECT_EQ(queue.ProcessEvents(), VRX_ERR_NOT_INITIALIZED);
}

// A host frees a listener once RemoveListener has returned: a delivery of
// it running on another thread has ended by then. Removing itself from
// inside its own delivery does not wait for that delivery.
TEST_F(EventQueueTest, RemoveListenerWaitsForTheListenersRunningDelivery) {
    // State shared between the delivering thread and the test thread for one round.
    struct Slow {
        VrxCallListener listener{};
        EventQueue* queue = nullptr;
        bool removes_itself = false;
        // entered and left are atomic because the delivering thread writes them while the test
        // thread polls them.
        std::atomic<bool> entered{false};
        std::atomic<bool> left{false};
        int removed_inside = 1;
    };
    queue.Open(&Notify);
    // Two rounds: removal from another thread while the delivery runs, and removal from inside the
    // delivery itself.
    for (const bool removes_itself : {false, true}) {
        SCOPED_TRACE(removes_itself ? "from inside" : "from another thread");
        // Heap-allocated so the round can free it right after RemoveListener returns, which is
        // what a host does.
        auto slow = std::make_unique<Slow>();
        slow->queue = &queue;
        slow->removes_itself = removes_itself;
        slow->listener.context = slow.get();
        slow->listener.OnHoldStatus = [](void* c, int, int) {
            auto* self = static_cast<Slow*>(c);
            self->entered = true;
            if (self->removes_itself)
                self->removed_inside = self->queue->RemoveListener(&self->listener);
            // The sleep keeps the delivery running long enough for removal from the test thread to
            // overlap with it.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            self->left = true;
        };
        ASSERT_EQ(queue.AddListener(&slow->listener), VRX_SUCCESS);
        queue.HoldStatus(1, VRX_HOLD_LOCAL);
        std::thread delivering([this] { queue.ProcessEvents(); });
        if (removes_itself) {
            // Removal from inside its own delivery returns VRX_SUCCESS without waiting for that
            // delivery, and a second removal then finds nothing.
            delivering.join();
            EXPECT_EQ(slow->removed_inside, VRX_SUCCESS);
            EXPECT_EQ(queue.RemoveListener(&slow->listener), VRX_EER_LISTENER_NOT_FOUND);
        } else {
            while (!slow->entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(queue.RemoveListener(&slow->listener), VRX_SUCCESS);
            // left being true proves RemoveListener returned only after the callback had finished
            // its 100 ms sleep.
            EXPECT_TRUE(slow->left);
            slow.reset();
            delivering.join();
        }
    }
}

// Detail takes the offsets of the block's string fields, and the queue copies those strings into
// the record. Changing cdr after the write therefore does not change what is delivered, and the
// callback gets code 0 for this kind.
TEST_F(EventQueueTest, DetailRecordCopiesBlockStrings) {
    // Static so the captureless callback can write it.
    static std::string got;
    queue.Open(&Notify);
    queue.SetEventCallback(+[](int code, const void* block) {
        const auto* record = static_cast<const VrxCallDetailRecord*>(block);
        got = std::to_string(code) + " " + record->cdr_id + " " + record->country + " " +
              std::to_string(record->iso_country_code);
    });
    VrxCallDetailRecord record{};
    std::string cdr = "cdr-77", country = "Spain";
    record.cdr_id = cdr.c_str();
    record.country = country.c_str();
    record.iso_country_code = 724;
    // sip_call_id is listed but left null, so the copy must handle a null field next to set ones.
    queue.Detail(VRX_DETAIL_CALL_DETAIL_RECORD, &record, sizeof record,
                 {offsetof(VrxCallDetailRecord, sip_call_id), offsetof(VrxCallDetailRecord, cdr_id),
                  offsetof(VrxCallDetailRecord, country)});
    cdr = "changed";
    queue.ProcessEvents();
    EXPECT_EQ(got, "0 cdr-77 Spain 724");
}

}  // namespace
}  // namespace telvane

namespace telvane {
namespace {

// Every kind reaches its listener operation and then OnCallDetail with the
// kind's code; the SIP message kind goes to its callback only.
TEST(EventDelivery, EachKindReachesItsOperationAndDetailCode) {
    // With Open(nullptr) each writer call below delivers at once, in call order, so the expected
    // list pairs each kind's operation with its detail code.
    EngineLock lock;
    Hooks hooks;
    EventQueue queue(lock, hooks);
    static std::vector<std::string> seen;
    seen.clear();
    // No context is set; the lambdas write to the static seen instead.
    VrxCallListener l{};
    l.OnIncomingCall = [](void*, int id, const VrxIncomingCallEvent*) {
        seen.push_back("incoming " + std::to_string(id));
    };
    l.OnCallStatus = [](void*, int id, int, int, const char*, int, const char*, const char*) {
        seen.push_back("status " + std::to_string(id));
    };
    l.OnHoldStatus = [](void*, int id, int flags) {
        seen.push_back("hold " + std::to_string(id) + " " + std::to_string(flags));
    };
    l.OnVoicemailStatus = [](void*, int id, int w, int n, int o) {
        // The three counts are joined with no separator, so 1, 2, 3 shows as "123".
        seen.push_back("voicemail " + std::to_string(id) + " " + std::to_string(w) +
                       std::to_string(n) + std::to_string(o));
    };
    l.OnUcfStatus = [](void*, int id, int on) {
        seen.push_back("ucf " + std::to_string(id) + " " + std::to_string(on));
    };
    l.OnEngineNotify = [](void*, int id, const char* e, const char* t, const char* s,
                          const char* c) {
        seen.push_back("notify " + std::to_string(id) + " " + e + " " + t + "/" + s + " " + c);
    };
    l.OnRendezvousStatus = [](void*, int added, const char* name, const char* d, const char* a,
                              int port) {
        // The second string may be null; ServiceDiscovery below passes nullptr for it.
        seen.push_back("discovery " + std::to_string(added) + " " + name + " " + (d ? d : "null") +
                       " " + a + ":" + std::to_string(port));
    };
    l.OnBalanceQueryResult = [](void*, int id, const VrxBalanceEvent* e) {
        seen.push_back("balance " + std::to_string(id) + " " + std::to_string(e->balance) + " " +
                       e->currency + " " + e->caller_name);
    };
    l.OnRateInfo = [](void*, int id, const VrxRateInfoEvent* e) {
        seen.push_back("rate " + std::to_string(id) + " " + e->plan + " " +
                       std::to_string(e->increment_rate) + " " + e->country);
    };
    l.OnCallDetail = [](void*, int code, const void*) {
        seen.push_back("detail " + std::to_string(code));
    };
    queue.AddListener(&l);
    static std::string sip_text;
    queue.SetSipMessageCallback([](const VrxSipMessageEvent* m) { sip_text = m->text; });
    queue.Open(nullptr);

    VrxIncomingCallEvent incoming{};
    incoming.call_id = 1;
    queue.IncomingCall(incoming);
    queue.CallStatus(2, 3, 100, nullptr, 0, nullptr, nullptr);
    queue.MessageSummary(3, 1, 2, 3);
    queue.UcfStatus(4, 1);
    queue.EngineNotify(5, "p-ucf", "application", "p-ucf", "body");
    // Both flags reach the listener together, showing as 3 in the expected list.
    queue.HoldStatus(6, VRX_HOLD_LOCAL | VRX_HOLD_REMOTE);
    queue.ServiceDiscovery(true, "phone", nullptr, "127.0.0.1", 5060);
    VrxBalanceEvent balance{};
    balance.query_id = 8;
    balance.balance = 1234;
    balance.currency = "EUR";
    balance.caller_name = "Ana";
    queue.BalanceResult(balance);
    VrxRateInfoEvent rate{};
    rate.call_id = 9;
    rate.plan = "basic";
    rate.increment_rate = 0.5;
    rate.country = "Spain";
    queue.RateInfo(rate);
    const std::int32_t finished = 0;
    // A detail with no string fields reaches only OnCallDetail, with code 11.
    queue.Detail(VRX_DETAIL_TOUCH_TONES_FINISHED, &finished, sizeof finished, {});
    const std::uint8_t address[16] = {2};
    const char datagram[] = "OPTIONS sip:x SIP/2.0";
    // The length leaves out the terminator. The SIP message goes only to its callback, so it adds
    // nothing to seen.
    queue.SipMessage(address, address, datagram, sizeof datagram - 1, 1);

    const std::vector<std::string> expected = {"incoming 1",
                                               "detail 4",
                                               "status 2",
                                               "detail 5",
                                               "voicemail 3 123",
                                               "detail 7",
                                               "ucf 4 1",
                                               "detail 6",
                                               "notify 5 p-ucf application/p-ucf body",
                                               "detail 9",
                                               "hold 6 3",
                                               "detail 8",
                                               "discovery 1 phone null 127.0.0.1:5060",
                                               "detail 10",
                                               "balance 8 1234 EUR Ana",
                                               "detail 2",
                                               "rate 9 basic 0.500000 Spain",
                                               "detail 3",
                                               "detail 11"};
    EXPECT_EQ(seen, expected);
    // The delivered text equals the whole datagram even though the length left out the terminator.
    EXPECT_EQ(sip_text, datagram);
}

}  // namespace
}  // namespace telvane
