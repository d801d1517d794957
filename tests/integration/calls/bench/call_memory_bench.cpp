// Benchmark (not a test): the engine's heap across many short calls in one
// process. A far end on loopback answers every INVITE with 200 and its
// description; each call connects, is hung up and ends before the next one.
// The heap in use (mallinfo2) is reported after the first 100 calls and after
// all of them, and again 40 s later, once libre's finished transactions
// have expired: what the engine keeps for good shows as growth between the
// first and the last figure.
//   cmake --build build --target call_memory_bench &&
//       build/tests/integration/calls/bench/call_memory_bench [calls]

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/engine.h"
#include "peers/sip_probe.h"
#include "peers/temp_dir.h"
#include "requests/fixed_proxy.h"

namespace {

using namespace std::chrono_literals;
using telvane::Engine;

std::atomic<int> g_status{0};

// The far end: answers INVITE and BYE, takes ACK, until told to stop.
void Answer(peers::SipProbe& far, const std::atomic<bool>& stop) {
    const std::string sdp =
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
        "m=audio 9 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
    unsigned serial = 0;
    while (!stop.load()) {
        std::optional<peers::ReceivedSip> request = far.NextRequest(50ms, 0);
        if (!request) continue;
        if (request->msg.method == "INVITE") {
            peers::AnswerParts parts;
            parts.to_tag = "far" + std::to_string(++serial);
            parts.headers = {
                {"Contact", "<sip:1002@" + far.ip() + ":" + std::to_string(far.port()) + ">"}};
            parts.content_type = "application/sdp";
            parts.body = sdp;
            far.Answer(*request, 200, "OK", parts);
        } else if (request->msg.method != "ACK") {
            far.Answer(*request, 200, "OK");
        }
    }
}

bool Wait(int status, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        Engine::Get().ProcessEvents();
        if (g_status.load() == status) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

std::size_t HeapInUse() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (calls < 100) {
        std::fprintf(stderr, "usage: %s [calls, at least 100]\n", argv[0]);
        return 2;
    }
    ::setenv("VOICEKIT_AUDIO_DEVICE", "null", 1);
    peers::SipProbe far;
    std::atomic<bool> stop{false};
    std::thread answering(Answer, std::ref(far), std::cref(stop));

    VrxCallListener listener{};
    listener.OnCallStatus = [](void*, int, int status, int, const char*, int, const char*,
                               const char*) { g_status.store(status); };
    Engine& engine = Engine::Get();
    int zero = 0;
    engine.SetConfig(VRX_PARAM_SIP_PORT_MIN, &zero, 4);
    engine.SetConfig(VRX_PARAM_RTP_PORT_MIN, &zero, 4);
    engine.AddListener(&listener);
    if (engine.Init(nullptr) != 0) {
        std::fprintf(stderr, "Init failed\n");
        return 1;
    }
    std::string host = far.ip();
    telvane::FixedProxy fixed{host.c_str(), far.port()};
    std::size_t after_first = 0;
    int failed = 0;
    const std::size_t at_start = HeapInUse();
    for (int call = 1; call <= calls; ++call) {
        g_status.store(0);
        int id = 0;
        engine.Call(&id, "1002", &telvane::FixedProxyCallback, &fixed, "1001", nullptr, "Bench",
                    nullptr);
        if (!Wait(VRX_CALL_STAT_ANSWERED, 3s)) ++failed;
        engine.Hangup(id);
        if (!Wait(VRX_CALL_STAT_ENDED, 3s)) ++failed;
        if (call == 100) after_first = HeapInUse();
    }
    const std::size_t after_all = HeapInUse();
    // libre keeps each finished transaction for 64 T1 (32 s) to absorb
    // retransmissions: what is still held once they have gone is kept for good.
    const auto settle = std::chrono::steady_clock::now() + 40s;
    while (std::chrono::steady_clock::now() < settle) {
        engine.ProcessEvents();
        std::this_thread::sleep_for(50ms);
    }
    const std::size_t settled = HeapInUse();
    engine.Terminate();
    engine.RemoveListener(&listener);
    stop.store(true);
    answering.join();

    std::printf("calls: %d (%d did not connect or end in time)\n", calls, failed);
    std::printf("heap in use at the start:     %zu bytes\n", at_start);
    std::printf("heap in use after 100 calls:  %zu bytes\n", after_first);
    std::printf("heap in use after %d calls: %zu bytes\n", calls, after_all);
    std::printf(
        "growth from call 100 to %d: %lld bytes (%.1f bytes a call)\n", calls,
        static_cast<long long>(after_all) - static_cast<long long>(after_first),
        (static_cast<double>(after_all) - static_cast<double>(after_first)) / (calls - 100));
    std::printf("heap in use 40 s later:       %zu bytes (%lld bytes above call 100)\n", settled,
                static_cast<long long>(settled) - static_cast<long long>(after_first));
    return failed == 0 ? 0 : 1;
}
