/*
 * Drives the engine's entry points through the loaded binding, identified by number, and checks
 * the numeric answers of its lifecycle. Calls 2 and 3 start and stop the engine (Init and
 * Terminate), and call 54 sets an integer setting. A single binding is shared by the whole suite,
 * and each test leaves the engine stopped, so every test begins uninitialised. Tests that start
 * threads or may hang run inside EXPECT_EXIT children and report through their exit code. Other
 * tests cover refused Init, listeners kept across a restart, and datagram records delivered
 * through a plain function callback.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine_binding.h"
#include "peers/net.h"
#include "peers/sip_probe.h"

namespace {

class EngineLifecycle : public testing::Test {
  protected:
    // Loaded once per suite and shared by every test; SetUp and TearDown keep its state from
    // leaking between tests.
    static inline driver::EngineBinding* engine = nullptr;

    // The library path comes from the build; a failed load is only reported by SetUp, through
    // loaded() and error().
    static void SetUpTestSuite() { engine = new driver::EngineBinding(TELVANE_LIBRARY); }
    static void TearDownTestSuite() {
        delete engine;
        engine = nullptr;
    }
    // Asserting here stops every test early with the load error instead of crashing on an unloaded
    // library.
    void SetUp() override {
        ASSERT_TRUE(engine->loaded()) << engine->error();
        // Settings 8 and 51 are reset on every test, as the port-range test changes them.
        SetInt(8, 0);  // system-chosen SIP port: tests never collide
        SetInt(51, 0);
    }
    // The answer is ignored: a test that already terminated gets -1000 here, and that is expected.
    void TearDown() override { ENGINE_CALL(*engine, 3); }

    // Passes the address of the by-value copy with a size of 4, so the engine reads the int from
    // this frame; the engine's answer is returned unchanged.
    int SetInt(int id, int value) {
        return ENGINE_CALL(*engine, 54, id, static_cast<const void*>(&value), 4);
    }
};

// Every call listed, made before any Init, must answer -1000, whatever its arguments.
TEST_F(EngineLifecycle, OperationsBeforeInitAnswerNotInitialised) {
    auto& e = *engine;
    const int results[] = {
        ENGINE_CALL(e, 3),
        ENGINE_CALL(e, 60),
        ENGINE_CALL(e, 11, 0x101),
        ENGINE_CALL(e, 12, 0x101),
        ENGINE_CALL(e, 53, 0x101),
        ENGINE_CALL(e, 52, static_cast<int*>(nullptr), 0),
        ENGINE_CALL(e, 80, "100", "127.0.0.1", 5060, "u", "p", "n",
                    static_cast<const char* const*>(nullptr)),
        ENGINE_CALL(e, 56, "127.0.0.1", 5060, "u", "p", 3600),
        ENGINE_CALL(e, 29, "127.0.0.1", 5060, "u", "p"),
        ENGINE_CALL(e, 89, "127.0.0.1", 5060),
        ENGINE_CALL(e, 8, "123"),
        ENGINE_CALL(e, 45, 0x101),
        ENGINE_CALL(e, 59, 0x101, -1),
    };
    // Each result is checked on its own, so a failure names the value but not the call; the array
    // order gives which one.
    for (int result : results) EXPECT_EQ(result, -1000);
    // Settings, listeners and the not-supported ones need no Init.
    EXPECT_EQ(SetInt(0, 1), 0);
    // Calls 24 and 65 answer -2000 even uninitialised, and calls 48 and 67 answer -1.
    EXPECT_EQ(ENGINE_CALL(e, 24, 1, 2), -2000);
    EXPECT_EQ(ENGINE_CALL(e, 65, 1, 2, 3), -2000);
    EXPECT_EQ(ENGINE_CALL(e, 48, 1), -1);
    EXPECT_EQ(ENGINE_CALL(e, 67, 1, 2), -1);
    EXPECT_EQ(ENGINE_CALL(e, 9), 0);
}

// A second Init answers -999 without disturbing the first, so the following Terminate still
// answers 0 and a further one -1000.
TEST_F(EngineLifecycle, SecondInitAnswersAlreadyInitialised) {
    ASSERT_EQ(ENGINE_CALL(*engine, 2, nullptr), 0);
    EXPECT_EQ(ENGINE_CALL(*engine, 2, nullptr), -999);
    EXPECT_EQ(ENGINE_CALL(*engine, 3), 0);
    EXPECT_EQ(ENGINE_CALL(*engine, 3), -1000);
}

// A UDP socket holds a system-chosen port; setting both 8 and 51 to it leaves a range whose one
// port is taken.
TEST_F(EngineLifecycle, SipPortRangeOfOneTakenPortAnswersNoPort) {
    const int held = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    // Port 0 in the address lets the system choose, and getsockname then reads back the port
    // actually bound.
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);

    SetInt(8, port);
    SetInt(51, port);
    // Init must fail with -991 rather than fall back to another port.
    EXPECT_EQ(ENGINE_CALL(*engine, 2, nullptr), -991);
    EXPECT_EQ(ENGINE_CALL(*engine, 60), -1000);  // the failed Init left nothing running
    // With the settings back to 0 the same Init succeeds while the held socket is still open, so
    // the failure depended only on the range.
    SetInt(8, 0);
    SetInt(51, 0);
    EXPECT_EQ(ENGINE_CALL(*engine, 2, nullptr), 0);
    close(held);
}

// Nine listeners, all zeroed: eight are added before Init and the ninth after a full Init,
// Terminate and Init cycle.
TEST_F(EngineLifecycle, InitAfterTerminateWorksAndKeepsListeners) {
    VrxCallListener listeners[9]{};
    for (int i = 0; i < 8; ++i) ASSERT_EQ(ENGINE_CALL(*engine, 83, &listeners[i]), 0);
    ASSERT_EQ(ENGINE_CALL(*engine, 2, nullptr), 0);
    ASSERT_EQ(ENGINE_CALL(*engine, 3), 0);
    ASSERT_EQ(ENGINE_CALL(*engine, 2, nullptr), 0);
    // The ninth add answering -996 while the first eight are still registered shows that the
    // restart kept them.
    EXPECT_EQ(ENGINE_CALL(*engine, 83, &listeners[8]), -996);
    EXPECT_EQ(ENGINE_CALL(*engine, 60), 0);
    // Each of the eight is removed once with 0, and removing one again answers -995.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ENGINE_CALL(*engine, 84, &listeners[i]), 0);
    EXPECT_EQ(ENGINE_CALL(*engine, 84, &listeners[0]), -995);
}

// Terminate with no operation open has to return within 300 ms.
TEST_F(EngineLifecycle, TerminateWithNothingOpenIsQuick) {
    ASSERT_EQ(ENGINE_CALL(*engine, 2, nullptr), 0);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(ENGINE_CALL(*engine, 3), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

// Operations may come from any host thread, also while Init is still
// starting the engine: until it has, they answer -1000.
TEST_F(EngineLifecycle, CreatingOperationsOnAnotherThreadWhileInitStarts) {
    // The child runs threads, and the threadsafe style gives it a freshly started process for
    // that.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<bool> stop{false};
            std::atomic<int> unexpected{0};
            // Answers every request: a query hung up before its answer ends
            // with the answer to its withdrawal.
            peers::SipProbe service;
            std::thread answering([&] {
                while (!stop) service.NextRequest(std::chrono::milliseconds(20), 200);
            });
            std::thread other([&] {
                // Even rounds start a network check toward port 9 on loopback, odd rounds a
                // balance query to the probe, until the main thread stops.
                for (int n = 0; !stop; ++n) {
                    // A network check toward a closed port and a balance
                    // query, each hung up at once.
                    const int id = n % 2 == 0
                                       ? ENGINE_CALL(*engine, 89, "127.0.0.1", 9)
                                       : ENGINE_CALL(*engine, 29, service.ip().c_str(),
                                                     static_cast<int>(service.port()), "u", "p");
                    // A positive answer is an operation id, hung up at once with call 11 so slots
                    // are freed again.
                    if (id > 0) {
                        ENGINE_CALL(*engine, 11, id);
                    } else if (id != -1000 && id != -997) {
                        // Not initialised yet; or every slot taken, by
                        // queries whose withdrawal is not answered yet.
                        ++unexpected;
                    }
                }
            });
            int failed_inits = 0;
            for (int round = 0; round < 10; ++round) {
                // Ten rounds of Init, 20 ms running and Terminate, so the other thread's calls
                // fall before, during and after start-up; exit code 3 means a failed Init or an
                // unexpected answer.
                if (ENGINE_CALL(*engine, 2, nullptr) != 0) ++failed_inits;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ENGINE_CALL(*engine, 3);
            }
            stop = true;
            other.join();
            answering.join();
            std::exit(failed_inits == 0 && unexpected == 0 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

// Operations may come from any host thread, also while another thread's
// Terminate still waits for a registration to end: Init is refused until
// that Terminate is over, and threads that Init and Terminate at will leave
// the engine whole.
TEST_F(EngineLifecycle, InitOnAnotherThreadWhileTerminateWaits) {
    // The child spawns threads, so it uses the threadsafe style as the other threaded tests do.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(30);
            const peers::SilentUdpSocket registrar;
            if (ENGINE_CALL(*engine, 2, nullptr) != 0) std::exit(2);
            if (ENGINE_CALL(*engine, 56, "127.0.0.1", static_cast<int>(registrar.port()), "u", "p",
                            3600) < 0)
                std::exit(3);
            std::atomic<bool> ended{false};
            std::thread ending([&] {
                // The registration to a registrar that never answers keeps this Terminate waiting;
                // ended is set only when it returns.
                ENGINE_CALL(*engine, 3);
                ended = true;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (ended) std::exit(4);  // nothing left to wait for: the test proves nothing
            if (ENGINE_CALL(*engine, 2, nullptr) != -999) std::exit(5);
            ending.join();
            if (ENGINE_CALL(*engine, 2, nullptr) != 0) std::exit(6);

            std::atomic<bool> stop{false};
            std::atomic<int> unexpected{0};
            auto churn = [&] {
                // Two threads run this loop together, each doing Init then Terminate, so their
                // calls interleave in every order.
                while (!stop) {
                    const int init = ENGINE_CALL(*engine, 2, nullptr);
                    const int terminate = ENGINE_CALL(*engine, 3);
                    // The only answers allowed are 0 or -999 from Init and 0 or -1000 from
                    // Terminate; anything else counts as unexpected.
                    if ((init != 0 && init != -999) || (terminate != 0 && terminate != -1000))
                        ++unexpected;
                }
            };
            std::thread first(churn);
            std::thread second(churn);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            stop = true;
            first.join();
            second.join();
            ENGINE_CALL(*engine, 3);
            std::exit(unexpected == 0 ? 0 : 7);
        },
        testing::ExitedWithCode(0), "");
}

// Returns the port the system assigns to a bound UDP socket, closing the socket first so the
// engine can bind that port next.
int FreeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Collects the records written by RecordSipMessage; changed is notified on every push so a waiter
// can stop as soon as enough have arrived.
struct SipRecords {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> seen;  // "rx <first line> <peer port>"
};
// Global because the callback gets only the event pointer and has nowhere else to keep state.
SipRecords g_sip_records;

// Builds "rx" or "tx", the message's first line and the peer's port: the source port when
// direction is non-zero, the destination port otherwise.
void RecordSipMessage(const VrxSipMessageEvent* message) {
    sockaddr_in source{};
    sockaddr_in destination{};
    // Exactly 16 bytes of each address are copied into sockaddr_in, enough for its family, port
    // and IPv4 address.
    std::memcpy(&source, message->source_address, 16);
    std::memcpy(&destination, message->destination_address, 16);
    // substr up to the first '\r' keeps the start line; text with no '\r' is kept whole, as find
    // then returns npos.
    const std::string text = message->text;
    std::string entry =
        std::string(message->direction ? "rx " : "tx ") + text.substr(0, text.find('\r')) + " " +
        std::to_string(ntohs(message->direction ? source.sin_port : destination.sin_port));
    std::lock_guard guard(g_sip_records.mutex);
    g_sip_records.seen.push_back(entry);
    g_sip_records.changed.notify_all();
}

// Sends an OPTIONS by hand from a loopback socket to the configured engine port and expects a SIP
// answer from there.
TEST_F(EngineLifecycle, SipStackAnswersOnTheConfiguredPortAndReportsDatagrams) {
    const int port = FreeUdpPort();
    SetInt(8, port);
    ASSERT_EQ(ENGINE_CALL(*engine, 93, &RecordSipMessage), 0);
    ASSERT_EQ(ENGINE_CALL(*engine, 2, nullptr), 0);

    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    // The socket's own port goes into the Via header so the answer comes back to this socket, and
    // it is later matched as the peer port in both records.
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    const std::string request =
        "OPTIONS sip:probe@127.0.0.1:" + std::to_string(port) +
        " SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 127.0.0.1:" +
        std::to_string(ntohs(local.sin_port)) +
        ";branch=z9hG4bK-lifecycle\r\n"
        "From: <sip:test@127.0.0.1>;tag=1\r\nTo: <sip:probe@127.0.0.1>\r\n"
        "Call-ID: lifecycle@127.0.0.1\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\n"
        "Content-Length: 0\r\n\r\n";
    sockaddr_in engine_address{};
    engine_address.sin_family = AF_INET;
    engine_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    engine_address.sin_port = htons(static_cast<std::uint16_t>(port));
    // A 2 s receive timeout stops the recv from blocking forever when no answer comes; received is
    // then not positive and the assert fails.
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&engine_address),
           sizeof engine_address);
    char answer[2048] = {};
    const ssize_t received = recv(fd, answer, sizeof answer - 1, 0);
    close(fd);
    ASSERT_GT(received, 0);
    // rfind at position 0 only checks that the answer starts with "SIP/2.0 ", which is true of
    // every response status line.
    EXPECT_EQ(std::string(answer).rfind("SIP/2.0 ", 0), 0u) << answer;

    // Without a notify callback the records reach the callback on the
    // engine thread as they are written.
    std::unique_lock guard(g_sip_records.mutex);
    // Waits up to 2 s for both records; the size assert that follows catches a timeout as well as
    // extra records.
    g_sip_records.changed.wait_for(guard, std::chrono::seconds(2),
                                   [] { return g_sip_records.seen.size() >= 2; });
    const std::string peer = std::to_string(ntohs(local.sin_port));
    ASSERT_EQ(g_sip_records.seen.size(), 2u);
    EXPECT_EQ(g_sip_records.seen[0],
              "rx OPTIONS sip:probe@127.0.0.1:" + std::to_string(port) + " SIP/2.0 " + peer);
    // The answer's status code is not checked, only that it was sent to the same peer port.
    EXPECT_EQ(g_sip_records.seen[1].substr(0, 11), "tx SIP/2.0 ");
    EXPECT_EQ(g_sip_records.seen[1].substr(g_sip_records.seen[1].size() - peer.size()), peer);
    guard.unlock();
    // The callback is cleared so later tests do not push into g_sip_records.
    ENGINE_CALL(*engine, 93, nullptr);
}

// After Init, ids 0, 65, 0x100 and 0x101 each answer -998 to calls 11, 53 and 45.
TEST_F(EngineLifecycle, UnknownIdsAfterInit) {
    ASSERT_EQ(ENGINE_CALL(*engine, 2, nullptr), 0);
    for (int id : {0, 65, 0x100, 0x101}) {
        EXPECT_EQ(ENGINE_CALL(*engine, 11, id), -998) << id;
        EXPECT_EQ(ENGINE_CALL(*engine, 53, id), -998) << id;
        EXPECT_EQ(ENGINE_CALL(*engine, 45, id), -998) << id;
    }
    EXPECT_EQ(ENGINE_CALL(*engine, 52, static_cast<int*>(nullptr), 0), 0);
    char instance[65] = {};
    // Setting 25 is read into a 65-byte buffer that starts zeroed, so a string that fills less of
    // it stays terminated.
    ASSERT_EQ(ENGINE_CALL(*engine, 55, 25, static_cast<void*>(instance), 65), 0);
    EXPECT_GE(std::string(instance).size(), 12u);
    int t1 = 0;
    // Setting 17 is read as a 4-byte int and must be 1000.
    ENGINE_CALL(*engine, 55, 17, static_cast<void*>(&t1), 4);
    EXPECT_EQ(t1, 1000);
}

// Terminate from inside one of the engine's callbacks would pull the stack
// from under the handler still running: it is refused there, and the host
// ends the engine from its own thread afterwards.
struct TerminateInside {
    // 1 means the callback has not tried Terminate yet; after that it holds the answer Terminate
    // gave.
    static inline std::atomic<int> from_listener{1};
    static inline std::atomic<int> from_proxy_callback{1};
    // Only status 17, and only while from_listener is still 1, so Terminate is tried once from
    // inside the listener.
    static void OnCallStatus(void*, int, int status, int, const char*, int, const char*,
                             const char*) {
        if (status == 17 && from_listener == 1) from_listener = ENGINE_CALL(*engine_binding, 3);
    }
    // Stores the answer of Terminate tried from inside the callback and returns 0.
    static int ProxyCallback(int, int, const char*, int, const char*, const char*, char*, int, int*,
                             int*, void*, int*) {
        from_proxy_callback = ENGINE_CALL(*engine_binding, 3);
        return 0;
    }
    // Static because both callbacks are plain functions with no context pointer to reach the
    // binding through.
    static inline driver::EngineBinding* engine_binding = nullptr;
};

// Prints the reason to stderr and exits with 1, which the death test's exit-code check reports as
// failure.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

TEST_F(EngineLifecycle, TerminateInsideAnEngineCallbackIsRefusedAndInitWorksAfterwards) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(30);
            TerminateInside::engine_binding = engine;
            const int port = FreeUdpPort();
            SetInt(8, port);
            VrxCallListener listener{};
            listener.OnCallStatus = &TerminateInside::OnCallStatus;
            ENGINE_CALL(*engine, 83, &listener);
            // No notify callback: the engine thread delivers as it writes.
            if (ENGINE_CALL(*engine, 2, nullptr) != 0) Fail("Init");
            // The engine answers its own OPTIONS: the check succeeds on the
            // engine thread.
            ENGINE_CALL(*engine, 89, "127.0.0.1", port);
            for (int i = 0; i < 300 && TerminateInside::from_listener == 1; ++i) {
                // Polls for up to 300 rounds of 10 ms, about 3 s, for the listener to have tried
                // Terminate.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (TerminateInside::from_listener != -993)
                Fail("Terminate inside a listener on the engine thread not refused");
            if (ENGINE_CALL(*engine, 3) != 0) Fail("Terminate after the refusal");
            TerminateInside::from_listener = 0;  // the listener leaves the engine alone
            if (ENGINE_CALL(*engine, 2, nullptr) != 0) Fail("Init after Terminate");
            int id = 0;
            ENGINE_CALL(*engine, 90, &id, &TerminateInside::ProxyCallback,
                        static_cast<void*>(nullptr));
            if (TerminateInside::from_proxy_callback != -993)
                Fail("Terminate inside a proxy callback not refused");
            if (ENGINE_CALL(*engine, 3) != 0) Fail("Terminate after the second refusal");
            for (int round = 0; round < 3; ++round) {
                // Three more cycles with the listener now leaving the engine alone, showing that
                // Init and Terminate still work after both refusals.
                if (ENGINE_CALL(*engine, 2, nullptr) != 0) Fail("Init again");
                ENGINE_CALL(*engine, 89, "127.0.0.1", port);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (ENGINE_CALL(*engine, 3) != 0) Fail("Terminate again");
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
