/*
 * Exercises the Engine singleton with a fake voice kit: settings kept before Init and applied
 * after, status events seen by a listener, kind checks on ids, Terminate's waits, local port and
 * back-off choices, trace output, and the removal of stale capture control sockets at Init.
 * Engine::Get() outlives each test, so settings persist across Init, Terminate and tests, and
 * tests that change one set it back. Objects are made straight in the call table under the engine
 * lock, as the request side would make them.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/engine.h"
#include "fake_kit.h"
#include "sip/udp_sockets.h"
#include "trace_file.h"

namespace telvane {
namespace {

using testing_support::FakeKit;

// The engine object itself, with a fake kit in place of the voice kit.
class EngineTest : public testing::Test {
  protected:
    // Set by the factory when Init builds the kit, so tests can read what the engine applied to
    // it; cleared in TearDown.
    static inline FakeKit* kit = nullptr;
    // One line per status event: id, status, code and reason, with a null reason shown as null.
    static inline std::vector<std::string> statuses;
    VrxCallListener listener{};

    void SetUp() override {
        // Init builds its kit through KitFactory, so the fake is in place before any test calls
        // Init.
        KitFactory() = [] {
            auto made = std::make_unique<FakeKit>();
            kit = made.get();
            return std::unique_ptr<VoiceKit>(std::move(made));
        };
        statuses.clear();
        listener.OnCallStatus = [](void*, int id, int status, int code, const char* reason, int,
                                   const char*, const char*) {
            statuses.push_back(std::to_string(id) + " " + std::to_string(status) + " " +
                               std::to_string(code) + " " + (reason ? reason : "null"));
        };
        // Added before Init so events from the first Init on are seen.
        Engine::Get().AddListener(&listener);
        // Every test starts from a minimum SIP port of 0, whatever an earlier test left.
        SetInt(VRX_PARAM_SIP_PORT_MIN, 0);
    }
    void TearDown() override {
        // Terminate comes before removing the listener, and the listener, a member, is removed
        // before the fixture goes.
        Engine::Get().Terminate();
        Engine::Get().RemoveListener(&listener);
        // The factory goes back to an empty kit pointer and kit is cleared, so no test sees the
        // previous test's fake.
        KitFactory() = [] { return std::unique_ptr<VoiceKit>(); };
        kit = nullptr;
    }
    // Values go over as 4-byte ints; the return is SetConfig's result code.
    static int SetInt(int id, int value) { return Engine::Get().SetConfig(id, &value, 4); }
    static int GetInt(int id) {
        // A sentinel that shows if GetConfig wrote nothing.
        int value = -12345;
        EXPECT_EQ(Engine::Get().GetConfig(id, &value, 4), 0);
        return value;
    }
    static std::string GetText(int id) {
        // Zeroed so a shorter answer comes back terminated.
        char buffer[300] = {};
        EXPECT_EQ(Engine::Get().GetConfig(id, buffer, sizeof buffer), 0);
        return buffer;
    }
    // A live object as the request side will create them, events on.
    static int NewObject(int kind) {
        Engine& engine = Engine::Get();
        // Allocation and field changes on the call table happen under the engine lock.
        std::lock_guard guard(engine.lock());
        CallObject* object = engine.calls().Allocate();
        object->kind = kind;
        // events_on is set, as for live objects, so status changes below reach the listener.
        object->events_on = true;
        return object->id();
    }
};

TEST_F(EngineTest, KitSettingsBeforeInitAreAppliedAndFailuresReturned) {
    EXPECT_EQ(SetInt(VRX_PARAM_GAIN_CONTROL, 1), 0);  // no kit yet: kept for Init
    SetInt(VRX_PARAM_ECHO_ON, 0);
    const std::string preferences = "PCMA,G729 unknown";
    // The unknown word is dropped once the kit's codecs are known at Init.
    Engine::Get().SetConfig(VRX_PARAM_CODEC_PREFERENCES, preferences.data(),
                            static_cast<int>(preferences.size()));
    ASSERT_EQ(Engine::Get().Init(nullptr), 0);
    ASSERT_NE(kit, nullptr);
    // The gain setting made before Init reached the kit when Init made it.
    EXPECT_TRUE(kit->agc_on);
    EXPECT_EQ(GetInt(VRX_PARAM_GAIN_CONTROL), 1);
    EXPECT_EQ(GetText(VRX_PARAM_CODEC_PREFERENCES), "PCMA G729");
    // PCMA is 4 and G729 is 2 in the fake kit; 3 and 5 follow in the kit's order.
    EXPECT_EQ(Engine::Get().codecs().preferred, (std::vector<int>{4, 2, 3, 5}));

    EXPECT_EQ(SetInt(VRX_PARAM_ECHO_ON, 1), 0);
    // Once running, a setting goes to the kit at once.
    EXPECT_TRUE(kit->ec_on);
    EXPECT_EQ(GetInt(VRX_PARAM_ECHO_ON), 1);
    kit->fail_settings = true;
    // A kit failure comes back to the caller as VRX_GIPSVE_ERROR for each setting the kit takes.
    EXPECT_EQ(SetInt(VRX_PARAM_ECHO_ON, 0), VRX_GIPSVE_ERROR);
    EXPECT_EQ(SetInt(VRX_PARAM_GAIN_CONTROL, 0), VRX_GIPSVE_ERROR);
    EXPECT_EQ(SetInt(VRX_PARAM_ECHO_MODE, 5), 0);  // neither 0 nor 1: ignored
}

TEST_F(EngineTest, KeepAliveIntervalInUseReadsBackAfterInit) {
    // 0 leaves the interval to the engine, which picks it at Init; the picked value is what reads
    // back.
    SetInt(VRX_PARAM_KEEP_ALIVE_SECONDS, 0);
    ASSERT_EQ(Engine::Get().Init(nullptr), 0);
    EXPECT_EQ(GetInt(VRX_PARAM_KEEP_ALIVE_SECONDS), 30);  // behind a NAT
    ASSERT_EQ(Engine::Get().Terminate(), 0);
    SetInt(VRX_PARAM_KEEP_ALIVE_SECONDS, 5);
    ASSERT_EQ(Engine::Get().Init(nullptr), 0);
    EXPECT_EQ(GetInt(VRX_PARAM_KEEP_ALIVE_SECONDS), 5);
    // Back to 0 for later tests, since the singleton keeps it.
    SetInt(VRX_PARAM_KEEP_ALIVE_SECONDS, 0);
}

TEST_F(EngineTest, BandwidthClassOutOfRangeOnARunningEngineBecomesZero) {
    // Empty preferences, set before Init, clear what an earlier test left.
    Engine::Get().SetConfig(VRX_PARAM_CODEC_PREFERENCES, "", 0);
    ASSERT_EQ(Engine::Get().Init(nullptr), 0);
    // Out of range is accepted rather than refused, and stored as 0.
    EXPECT_EQ(SetInt(VRX_PARAM_BANDWIDTH_CLASS, 7), 0);
    EXPECT_EQ(GetInt(VRX_PARAM_BANDWIDTH_CLASS), 0);
    // With no preferences the text is the kit's allowed list.
    EXPECT_EQ(GetText(VRX_PARAM_CODEC_PREFERENCES), "PCMU G729 PCMA");
}

TEST_F(EngineTest, SameStatusTwiceQueuesOneEventAndHangupEndsWith487) {
    ASSERT_EQ(Engine::Get().Init(nullptr), 0);
    const int id = NewObject(VRX_KIND_OUTGOING_CALL);
    {
        std::lock_guard guard(Engine::Get().lock());
        CallObject* object = Engine::Get().calls().Find(id);
        Engine::Get().SetStatus(*object, VRX_CALL_STAT_TRYING);
        // The second call with an unchanged status queues nothing, so only one TRYING event
        // reaches the listener.
        Engine::Get().SetStatus(*object, VRX_CALL_STAT_TRYING);
    }
    EXPECT_EQ(Engine::Get().GetCallStatus(id), VRX_CALL_STAT_TRYING);
    int ids[2];
    // With room for 0 ids ListCalls reports VRX_ERR_TOO_MANY_CALLS; with room for 2 it returns the
    // count, 1.
    EXPECT_EQ(Engine::Get().ListCalls(ids, 0), VRX_ERR_TOO_MANY_CALLS);
    EXPECT_EQ(Engine::Get().ListCalls(ids, 2), 1);
    // Hangup ends the outgoing call with 487 Request Cancelled and frees its slot, so the id is
    // unknown after.
    EXPECT_EQ(Engine::Get().Hangup(id), 0);
    EXPECT_EQ(Engine::Get().GetCallStatus(id), VRX_ERR_INVALID_CALL_ID);
    // The TRYING event carries an empty reason, not null.
    const std::vector<std::string> expected = {std::to_string(id) + " 3 0 ",
                                               std::to_string(id) + " 10 487 Request Cancelled"};
    EXPECT_EQ(statuses, expected);
}

TEST_F(EngineTest, KindMismatchAnswersInvalidId) {
    ASSERT_EQ(Engine::Get().Init(nullptr), 0);
    const int registration = NewObject(VRX_KIND_REGISTRATION);
    const int subscription = NewObject(VRX_KIND_SUBSCRIPTION);
    const int call = NewObject(VRX_KIND_OUTGOING_CALL);
    // Each entry point checks the object's kind, and a wrong kind answers as if the id were
    // unknown.
    EXPECT_EQ(Engine::Get().Ring(call), VRX_ERR_INVALID_CALL_ID);
    EXPECT_EQ(Engine::Get().TransferBlind(registration, "200"), VRX_ERR_INVALID_CALL_ID);
    EXPECT_EQ(Engine::Get().CanTransfer(registration), VRX_ERR_INVALID_CALL_ID);
    EXPECT_EQ(Engine::Get().CanTransfer(call), 0);
    EXPECT_EQ(Engine::Get().RegisterRefresh(call, 60), VRX_ERR_INVALID_CALL_ID);
    EXPECT_EQ(Engine::Get().RegisterRefresh(registration, 60), 0);
    // An id of the right kind gets past the check to the not-supported answer.
    EXPECT_EQ(Engine::Get().NotSupportedWithId(call), VRX_ERR_NOT_SUPPORTED);
    // A call with no transfer under way is in the wrong state; objects that are not calls fail the
    // kind check first.
    EXPECT_EQ(Engine::Get().CancelTransfer(call), VRX_INCORRECT_CALL_STATE);
    EXPECT_EQ(Engine::Get().CancelTransfer(registration), VRX_ERR_INVALID_CALL_ID);
    EXPECT_EQ(Engine::Get().CancelTransfer(subscription), VRX_ERR_INVALID_CALL_ID);
}

TEST_F(EngineTest, IncomingCallNobodyTakesIsRejectedWith503) {
    ASSERT_EQ(Engine::Get().Init(nullptr), 0);
    const int id = NewObject(VRX_KIND_INCOMING_CALL);
    VrxIncomingCallEvent event{};
    event.call_id = id;
    {
        std::lock_guard guard(Engine::Get().lock());
        // Nothing in this test takes the call, so the engine rejects it itself.
        Engine::Get().events().IncomingCall(event);
    }
    // The rejected call is freed before IncomingCall returns, and its one event carries 503.
    EXPECT_EQ(Engine::Get().GetCallStatus(id), VRX_ERR_INVALID_CALL_ID);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0], std::to_string(id) + " 10 503 Service Unavailable");
}

TEST_F(EngineTest, TerminateEndsObjectsAndReportsNothingAfterwards) {
    ASSERT_EQ(Engine::Get().Init(nullptr), 0);
    const int id = NewObject(VRX_KIND_SUBSCRIPTION);
    // Terminate ends the subscription without any status event reaching the listener.
    ASSERT_EQ(Engine::Get().Terminate(), 0);
    EXPECT_TRUE(statuses.empty());  // the ring went first
    ASSERT_EQ(Engine::Get().Init(nullptr), 0);
    // Ids from before Terminate are unknown after the next Init.
    EXPECT_EQ(Engine::Get().GetCallStatus(id), VRX_ERR_INVALID_CALL_ID);
}

// The engine as it runs over a libre whose layout it does not know: the
// datagram hooks cannot go on the stack's sockets. What only they do is
// refused, before Init and after; Init with one of them set fails; SIP
// itself runs, plain, when none is asked for.
TEST_F(EngineTest, WhatOnlyTheDatagramHooksDoIsRefusedWithoutThem) {
    // Makes the linked libre read as an unknown release for the test's length; the destructor
    // restores the release and switches off the four hook settings so later tests start without
    // them.
    struct OtherLibre {
        std::string known = sip::KnownLayoutRelease();
        OtherLibre() { sip::KnownLayoutRelease() = "0.0.0-unknown"; }
        ~OtherLibre() {
            sip::KnownLayoutRelease() = known;
            for (const int id : {VRX_PARAM_TUNNEL, VRX_PARAM_SCRAMBLING, VRX_PARAM_COMPACT_HEADERS,
                                 VRX_PARAM_KEEP_ALIVE_TTL})
                SetInt(id, 0);
        }
    };
    struct Case {
        int id;
        int value;
        int result;
    };
    // Each case: setting, value asked, expected result.
    const Case cases[] = {
        {VRX_PARAM_SCRAMBLING, 1, VRX_ERR_NOT_SUPPORTED},
        {VRX_PARAM_SCRAMBLING, 3, VRX_ERR_NOT_SUPPORTED},
        {VRX_PARAM_SCRAMBLING, 2, 0},  // RTP and RTCP only: the kit's
        {VRX_PARAM_COMPACT_HEADERS, 1, VRX_ERR_NOT_SUPPORTED},
        {VRX_PARAM_TUNNEL, 1, VRX_ERR_NOT_SUPPORTED},
        {VRX_PARAM_KEEP_ALIVE_TTL, 3, VRX_ERR_NOT_SUPPORTED},
        {VRX_PARAM_KEEP_ALIVE_TTL, 0, 0},
    };
    ASSERT_EQ(SetInt(VRX_PARAM_COMPACT_HEADERS, 1), 0);  // while the layout is known
    OtherLibre other;
    // Init with a hook setting on and an unknown layout fails with VRX_ERR_NOT_SUPPORTED.
    EXPECT_EQ(Engine::Get().Init(nullptr), VRX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(SetInt(VRX_PARAM_COMPACT_HEADERS, 0), 0) << "switching off always works";
    // The same cases hold before Init and on a running engine; the second Init works because
    // compact headers are off again.
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "after Init" : "before Init");
        if (running) {
            ASSERT_EQ(Engine::Get().Init(nullptr), 0);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            const int before = GetInt(c.id);
            EXPECT_EQ(SetInt(c.id, c.value), c.result);
            // Accepted values read back; refused ones leave what was there.
            EXPECT_EQ(GetInt(c.id), c.result == 0 ? c.value : before);
        }
    }
}

// A host thread asking for the codecs is not held up by a long operation
// on another thread.
TEST_F(EngineTest, CodecQueriesAnswerWhileTheEngineLockIsHeld) {
    ASSERT_EQ(Engine::Get().Init(nullptr), 0);
    // held tells this thread the lock is taken; release lets the holder go.
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        std::lock_guard guard(Engine::Get().lock());
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    // Runs on its own thread so a blocked query shows as a timeout, not a hung test.
    auto answers = std::async(std::launch::async, [] {
        VrxCodecInfo codec{};
        const int count = Engine::Get().GetNofCodecs();
        const int result = Engine::Get().GetCodec(2, &codec);
        return std::to_string(count) + " " + std::to_string(result) + " " +
               (codec.name ? codec.name : "null");
    });
    // A query waiting on the engine lock would not be ready within the two seconds.
    const bool answered = answers.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    // Released before the result is read: if the query did block, get() needs the lock freed to
    // return, and join needs the holder to finish.
    release.set_value();
    holder.join();
    EXPECT_TRUE(answered);
    // Six codecs; GetCodec(2) succeeds and index 2 is G729.
    EXPECT_EQ(answers.get(), "6 0 G729");
}

TEST_F(EngineTest, TraceFileFollowsParameters54And55) {
    const std::string path = ::testing::TempDir() + "engine_test_trace.vrx";
    // A leftover file is removed first so it cannot pass the size checks.
    std::remove(path.c_str());
    Engine::Get().SetConfig(VRX_PARAM_TRACE_FILE_PATH, path.c_str(), static_cast<int>(path.size()));
    std::ifstream none(path);
    EXPECT_FALSE(none.good());  // 54 still 0: nothing opened
    const char on = 1;
    SetInt(VRX_PARAM_TRACE_FILE_MASK, 0x100);
    Engine::Get().SetConfig(VRX_PARAM_TRACE_FILE_ON, &on, 1);
    ASSERT_EQ(Engine::Get().Init(nullptr), 0);
    ASSERT_EQ(Engine::Get().Terminate(), 0);
    const char off = 0;
    Engine::Get().SetConfig(VRX_PARAM_TRACE_FILE_ON, &off, 1);
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    EXPECT_GT(file.tellg(), 0);
    // Non-empty, and a whole number of 8-byte units.
    EXPECT_EQ(file.tellg() % 8, 0);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace telvane

namespace telvane {
namespace {

// CPU time of the calling thread: Terminate's wait must sleep, not spin.
std::chrono::milliseconds ThreadCpu() {
    timespec now{};
    // The thread CPU clock, so time this thread spends asleep does not count.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Seconds and nanoseconds folded into whole milliseconds.
    return std::chrono::milliseconds(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

class EngineTerminateTest : public EngineTest {
  protected:
    // An object whose end is already under way, as one waiting for the
    // server's answer: Terminate has to wait for it.
    static int LingeringObject(int kind) {
        const int id = NewObject(kind);
        std::lock_guard guard(Engine::Get().lock());
        // end_in_progress marks the object as already ending, which is what Terminate waits on.
        Engine::Get().calls().Find(id)->end_in_progress = true;
        return id;
    }
    // The server's answer ending `id` after `delay`, from another thread.
    static std::thread EndAfter(int id, std::chrono::milliseconds delay) {
        // Runs apart from Terminate's thread and takes the engine lock, as the server's answer
        // would.
        return std::thread([id, delay] {
            std::this_thread::sleep_for(delay);
            std::lock_guard guard(Engine::Get().lock());
            // Looked up again: Terminate may have freed the object already, and then there is
            // nothing to end.
            if (CallObject* object = Engine::Get().calls().Find(id)) {
                Engine::Get().EndAndFree(*object);
            }
        });
    }
    // Terminate's wall time and the CPU time it took on this thread.
    struct Took {
        // Measured around Terminate alone; little cpu against much wall time shows it slept.
        std::chrono::steady_clock::duration wall;
        std::chrono::milliseconds cpu;
    };
    static Took TimedTerminate() {
        const auto start = std::chrono::steady_clock::now();
        const auto cpu_start = ThreadCpu();
        EXPECT_EQ(Engine::Get().Terminate(), 0);
        return {std::chrono::steady_clock::now() - start, ThreadCpu() - cpu_start};
    }
};

TEST_F(EngineTerminateTest, ReturnsAsSoonAsTheLastObjectIsGone) {
    ASSERT_EQ(Engine::Get().Init(nullptr), 0);
    // The object ends 120 ms in; Terminate must return soon after rather than sit out a fixed
    // wait.
    std::thread ender =
        EndAfter(LingeringObject(VRX_KIND_OUTGOING_CALL), std::chrono::milliseconds(120));
    const Took took = TimedTerminate();
    ender.join();
    // At least about the 120 ms the ender waited, and well under the four seconds given to objects
    // that are not calls.
    EXPECT_GE(took.wall, std::chrono::milliseconds(100));
    EXPECT_LT(took.wall, std::chrono::milliseconds(1000));
}

TEST_F(EngineTerminateTest, ObjectsThatAreNotCallsGoAfterFourSeconds) {
    ASSERT_EQ(Engine::Get().Init(nullptr), 0);
    // Neither is ever answered here, so only the time limit ends them.
    LingeringObject(VRX_KIND_REGISTRATION);
    LingeringObject(VRX_KIND_SUBSCRIPTION);
    const Took took = TimedTerminate();
    EXPECT_LT(took.cpu, std::chrono::milliseconds(500));
    // About four seconds of wall time, nearly all of it asleep.
    EXPECT_GE(took.wall, std::chrono::milliseconds(3900));
    EXPECT_LT(took.wall, std::chrono::milliseconds(6000));
    // When the wait runs out, Terminate frees what is left.
    EXPECT_EQ(Engine::Get().calls().in_use(), 0);
}

// A call whose BYE goes unanswered keeps Terminate waiting, asleep, past
// the four seconds the other objects get.
TEST_F(EngineTerminateTest, ACallStillEndingIsAwaitedWithoutSpinning) {
    ASSERT_EQ(Engine::Get().Init(nullptr), 0);
    std::thread ender =
        EndAfter(LingeringObject(VRX_KIND_OUTGOING_CALL), std::chrono::milliseconds(4500));
    const Took took = TimedTerminate();
    ender.join();
    // Terminate waits for the call until it is gone, not just four seconds.
    EXPECT_GE(took.wall, std::chrono::milliseconds(4400));
    EXPECT_LT(took.wall, std::chrono::milliseconds(6000));
    EXPECT_LT(took.cpu, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace telvane

namespace telvane {
namespace {

TEST_F(EngineTest, LocalPortsReuseTheTableAndRespectTheMaximum) {
    ASSERT_EQ(Engine::Get().Init(nullptr), 0);
    Engine& engine = Engine::Get();
    std::lock_guard guard(engine.lock());
    const int main_port = engine.transports().at(0).port;
    // Port 0 and the main transport's own port both choose transport 0.
    EXPECT_EQ(engine.ChooseLocalPort(0), 0);
    EXPECT_EQ(engine.ChooseLocalPort(main_port), 0);
    // Any other port gets a new transport, index 1, on a port above the main one.
    const int extra = engine.ChooseLocalPort(main_port + 1);
    ASSERT_EQ(extra, 1);
    const int extra_port = engine.transports().at(1).port;
    EXPECT_GT(extra_port, main_port);
    // Asking for an existing transport's port reuses its entry instead of adding one.
    EXPECT_EQ(engine.ChooseLocalPort(extra_port), 1);
    // A range whose maximum lies below what the probe finds: the main transport.
    SetInt(VRX_PARAM_SIP_PORT_MIN, 1024);
    SetInt(VRX_PARAM_SIP_PORT_MAX, 1024);
    // With min and max both 1024, a new transport's port would pass the maximum, so the main
    // transport is chosen.
    EXPECT_EQ(engine.ChooseLocalPort(extra_port + 1), 0);
    // Back to 0 for later tests, since the singleton keeps them.
    SetInt(VRX_PARAM_SIP_PORT_MIN, 0);
    SetInt(VRX_PARAM_SIP_PORT_MAX, 0);
}

TEST_F(EngineTest, BackOffDoublesUpToTheLimit) {
    ASSERT_EQ(Engine::Get().Init(nullptr), 0);
    Engine& engine = Engine::Get();
    std::int64_t limit = 120000;
    // The limit is an 8-byte value in milliseconds.
    engine.SetConfig(VRX_PARAM_BACK_OFF_LARGEST_MS, &limit, 8);
    std::lock_guard guard(engine.lock());
    // NewObject takes the engine lock again on this thread while the guard holds it, so the lock
    // must allow that.
    CallObject* object = engine.calls().Find(NewObject(VRX_KIND_REGISTRATION));
    object->backoff_ms = 15000;
    std::vector<std::int64_t> waits;
    for (int i = 0; i < 5; ++i) {
        const std::int64_t before = NowMs();
        engine.BackOff(*object);
        // Deadline minus the time before the call, rounded to whole seconds.
        waits.push_back((object->timer_due_ms - before + 500) / 1000);
    }
    // Each call waits the current back-off and then doubles it, capped at the limit: 15, 30, 60,
    // 120, then 120 again since 240000 ms would pass 120000.
    EXPECT_EQ(waits, (std::vector<std::int64_t>{15, 30, 60, 120, 120}));
    // BackOff also puts the object on the timer list.
    EXPECT_TRUE(object->on_timer_list);
}

}  // namespace
}  // namespace telvane

namespace telvane {
namespace {

TEST_F(EngineTest, PasswordsNeverReachTheTrace) {
    const std::string path = ::testing::TempDir() + "engine_password_trace.vrx";
    Engine::Get().SetConfig(VRX_PARAM_TRACE_FILE_PATH, path.c_str(), static_cast<int>(path.size()));
    SetInt(VRX_PARAM_TRACE_FILE_MASK, 0x100);
    const char on = 1;
    Engine::Get().SetConfig(VRX_PARAM_TRACE_FILE_ON, &on, 1);
    ASSERT_EQ(Engine::Get().Init(nullptr), 0);
    int id = 0;
    // Results are not checked: only the trace lines matter.
    Engine::Get().Call(&id, "5551234", nullptr, nullptr, "1001", "s3cr3t-pw", "Name", nullptr);
    Engine::Get().Register(&id, nullptr, nullptr, "1001", "s3cr3t-pw", 3600, nullptr, nullptr,
                           nullptr, nullptr, 0);
    Engine::Get().Subscribe(&id, nullptr, nullptr, "1001", "s3cr3t-pw", "x-account-summary",
                            "application", "x-simple-account-summary", 0, -1);
    const char off = 0;
    Engine::Get().SetConfig(VRX_PARAM_TRACE_FILE_ON, &off, 1);
    // The trace file is read back as text with the test helper.
    const std::string text = test_trace::DecipherFile(path);
    EXPECT_EQ(text.find("s3cr3t-pw"), std::string::npos) << text;
    // Where the password was, the trace line shows ****.
    EXPECT_NE(text.find("Call(?,5551234,?,?,1001,****,Name..."), std::string::npos) << text;
    EXPECT_NE(text.find("Register(?,?,?,1001,****..."), std::string::npos) << text;
    EXPECT_NE(text.find("Subscribe(?,?,?,1001,****,x-account-summary..."), std::string::npos);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace telvane

namespace telvane {
namespace {

pid_t DeadPid() {
    const pid_t child = fork();
    // The child exits at once and is reaped, so its pid names no running process; _exit skips the
    // atexit handlers and stdio buffers copied from the parent.
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

std::string ControlSocketName(pid_t pid) {
    // The name form Init looks for; a pid with anything after it does not match.
    return "telvane-capture-" + std::to_string(pid) + ".sock";
}

// A datagram socket bound at path, still open (someone listens on it), or
// closed at once, leaving only its file (-1).
int MakeSocketFile(const std::filesystem::path& path, bool listening = false) {
    const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is zeroed and copied up to its size minus one, so it stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // Binding creates the socket file at path.
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    if (listening) return fd;
    // Closed at once: the file stays with nothing listening on it.
    close(fd);
    return -1;
}

class RuntimeFolder {
  public:
    RuntimeFolder() {
        char folder[] = "/tmp/telvane-runtime-XXXXXX";
        // mkdtemp fills in the XXXXXX and creates the folder.
        EXPECT_NE(mkdtemp(folder), nullptr);
        m_path = folder;
        const char* before = std::getenv("XDG_RUNTIME_DIR");
        if (before) m_before = before;
        // Init finds the runtime folder through XDG_RUNTIME_DIR.
        setenv("XDG_RUNTIME_DIR", folder, 1);
    }
    ~RuntimeFolder() {
        // Restores the earlier value, or unsets it if there was none; the optional tells unset
        // from empty.
        if (m_before) {
            setenv("XDG_RUNTIME_DIR", m_before->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        // remove_all takes the folder and whatever the engine left in it.
        std::filesystem::remove_all(m_path);
    }
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
    std::optional<std::string> m_before;
};

// A killed process leaves its capture control socket in the runtime folder:
// Init removes those of this user's that nothing listens on any more, and
// nothing else. A live one stays whatever pid its name holds: a process in a
// PID namespace of its own that shares the folder has a pid this namespace
// does not know.
TEST_F(EngineTest, InitRemovesControlSocketsNothingListensOn) {
    RuntimeFolder runtime;
    const std::filesystem::path target = runtime.path() / "target.sock";
    // A link target outside the cases, to show links are not followed to what they point at.
    MakeSocketFile(target);
    enum class Kind { kSocket, kListeningSocket, kFile, kLink };
    struct Case {
        std::string name;
        Kind kind;
        bool foreign;
        bool removed;
    };
    // The parent's pid is live but nothing listens on its socket, so it goes anyway; a listening
    // socket stays though its pid is dead; links, plain files and names not of the form stay.
    std::vector<Case> cases = {
        {ControlSocketName(DeadPid()), Kind::kSocket, false, true},
        {ControlSocketName(getppid()), Kind::kSocket, false, true},
        {ControlSocketName(DeadPid()), Kind::kListeningSocket, false, false},
        {ControlSocketName(DeadPid()), Kind::kLink, false, false},
        {ControlSocketName(DeadPid()), Kind::kFile, false, false},
        {"telvane-capture-" + std::to_string(DeadPid()) + "x.sock", Kind::kSocket, false, false},
    };
    // Giving a file to another user needs root; another user's socket stays even with nothing
    // listening.
    if (geteuid() == 0) cases.push_back({ControlSocketName(DeadPid()), Kind::kSocket, true, false});
    std::vector<int> listeners;
    for (const Case& c : cases) {
        const std::filesystem::path path = runtime.path() / c.name;
        if (c.kind == Kind::kSocket || c.kind == Kind::kListeningSocket) {
            const int fd = MakeSocketFile(path, c.kind == Kind::kListeningSocket);
            if (fd >= 0) listeners.push_back(fd);
        } else if (c.kind == Kind::kFile) {
            std::ofstream(path) << "x";
        } else {
            std::filesystem::create_symlink(target, path);
        }
        if (c.foreign) {
            // lchown changes the entry itself, not what it might point to.
            ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0);
        }
    }
    ASSERT_EQ(Engine::Get().Init(nullptr), 0);
    for (const Case& c : cases) {
        const bool there =
            std::filesystem::exists(std::filesystem::symlink_status(runtime.path() / c.name));
        EXPECT_EQ(there, !c.removed) << c.name;
    }
    // The link's target survives as well.
    EXPECT_TRUE(std::filesystem::exists(target));
    // Init makes this process's own control socket.
    EXPECT_TRUE(std::filesystem::exists(runtime.path() / ControlSocketName(getpid())));
    Engine::Get().Terminate();
    // The listening sockets are held open until Init has run.
    for (const int fd : listeners) close(fd);
}

// Our own socket's name already taken by a live socket (a process of
// another PID namespace with our pid): it stays its owner's, and the engine
// starts without capture control rather than take it.
TEST_F(EngineTest, InitLeavesALiveSocketOfItsOwnNameToItsOwner) {
    RuntimeFolder runtime;
    // A socket under this process's own name, bound and listening before Init.
    const std::filesystem::path path = runtime.path() / ControlSocketName(getpid());
    const int owner = MakeSocketFile(path, true);
    ASSERT_GE(owner, 0);
    ASSERT_EQ(Engine::Get().Init(nullptr), 0);
    const int sender = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(sendto(sender, "query", 5, 0, reinterpret_cast<sockaddr*>(&address), sizeof address),
              5);
    char got[16] = {};
    // The datagram sent to the name reached the first owner, so Init did not bind over it;
    // MSG_DONTWAIT keeps the check from hanging if it went elsewhere.
    EXPECT_EQ(recv(owner, got, sizeof got, MSG_DONTWAIT), 5) << "the owner's socket was taken";
    Engine::Get().Terminate();
    // Terminate leaves the file, since the engine did not make it.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)))
        << "the engine removed a socket it did not make";
    close(sender);
    close(owner);
}

}  // namespace
}  // namespace telvane
