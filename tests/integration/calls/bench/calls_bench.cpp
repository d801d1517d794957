// Benchmark (not a test): call set-up time and CPU of a G.711 call, the
// engine side by side with baresip placing the same calls, in turn, through
// the same Kamailio to the same baresip far end. Every set-up figure of both
// callers is taken at the same points: the proxy's clock as each message
// passes it, and the caller's request (the engine's API call, the dial
// command written to baresip's control socket) on the same machine's clock.
// CPU is each caller process's own CPU clock, both with file audio in and
// nothing written out. The argument is the number of calls per caller (50
// when absent).
//   cmake --build build --target calls_bench && build/tests/integration/calls/bench/calls_bench
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/engine.h"
#include "peers/baresip.h"
#include "peers/kamailio.h"
#include "peers/temp_dir.h"
#include "peers/wav.h"
#include "requests/fixed_proxy.h"
#include "wire_setup.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDefaultCalls = 50;
constexpr int kCpuWindows = 3;
constexpr auto kCpuWindow = 5s;
const std::string kOurUser = "1001";
const std::string kFarUser = "1002";
const std::string kTheirUser = "1003";

std::vector<std::pair<int, int>> g_statuses;

// The engine's events are waited for on its notify callback, as the program
// waits for them, and baresip's on its control socket: a polling loop would
// take CPU beside the engine's calls only.
int g_events_queued = -1;

void OnEventsQueued() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(g_events_queued, &one, sizeof one);
}

bool Pump(int id, int status, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (true) {
        telvane::Engine::Get().ProcessEvents();
        for (const auto& [who, what] : g_statuses) {
            if (who == id && what == status) return true;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) return false;
        pollfd queued{g_events_queued, POLLIN, 0};
        if (poll(&queued, 1, static_cast<int>(left.count())) > 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t taken = read(g_events_queued, &count, sizeof count);
        }
    }
}

// Wall clock in microseconds since the epoch, as the proxy's timing log.
int64_t WallMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The CPU clock of a whole process, threads that ended included; the same
// clock for the engine's process (this one) and for baresip's.
double ProcessCpuSeconds(pid_t pid) {
    clockid_t clock{};
    timespec now{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &now) != 0) return 0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double LoadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : 0;
}

void PrintValues(const char* name, const std::vector<double>& our_values,
                 const std::vector<double>& their_values) {
    std::printf("  %-26s %8.2f %8.2f   %8.2f %8.2f\n", name, bench::Percentile(our_values, 0.5),
                bench::Percentile(our_values, 0.9), bench::Percentile(their_values, 0.5),
                bench::Percentile(their_values, 0.9));
}

void PrintRow(const char* name, const std::vector<bench::WireSetUp>& ours,
              const std::vector<bench::WireSetUp>& theirs,
              const std::function<double(const bench::WireSetUp&)>& field) {
    std::vector<double> our_values;
    std::vector<double> their_values;
    for (const auto& set_up : ours) our_values.push_back(field(set_up));
    for (const auto& set_up : theirs) their_values.push_back(field(set_up));
    PrintValues(name, our_values, their_values);
}

// From each request to the first INVITE and to the ACK at the proxy.
struct RequestTimes {
    std::vector<double> to_invite_ms;
    std::vector<double> to_ack_ms;
};

RequestTimes FromRequests(const std::vector<int64_t>& requests,
                          const std::vector<bench::WireSetUp>& set_ups) {
    RequestTimes times;
    for (int64_t request : requests) {
        const bench::WireSetUp* set_up = bench::FirstAfter(set_ups, request);
        if (set_up == nullptr) continue;
        times.to_invite_ms.push_back(static_cast<double>(set_up->first_invite_us - request) / 1000);
        times.to_ack_ms.push_back(static_cast<double>(set_up->ack_us - request) / 1000);
    }
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : kDefaultCalls;
    if (calls <= 0) {
        std::fprintf(stderr, "usage: calls_bench [calls]\n");
        return 2;
    }
    peers::TempDir dir("calls-bench");
    peers::WriteToneWav(dir.path() / "microphone.wav", 700, 60, 16000);
    setenv("VOICEKIT_AUDIO_DEVICE", "file", 1);
    setenv("VOICEKIT_AUDIO_IN", (dir.path() / "microphone.wav").c_str(), 1);
    // Nothing written out, as baresip's caller plays into a silent sink.
    unsetenv("VOICEKIT_AUDIO_OUT");
    const double load_before = LoadAverage();

    peers::KamailioOptions accounts;
    accounts.users = {{kOurUser, "secret1"}, {kFarUser, "secret2"}, {kTheirUser, "secret3"}};
    accounts.timing_log = true;
    peers::Kamailio proxy(accounts);
    const std::string registrar = proxy.hostport();
    peers::BaresipOptions far_options;
    far_options.user = kFarUser;
    far_options.password = "secret2";
    far_options.registrar = registrar;
    peers::Baresip far(far_options);
    peers::BaresipOptions caller_options;
    caller_options.user = kTheirUser;
    caller_options.password = "secret3";
    caller_options.registrar = registrar;
    caller_options.answer_mode = "manual";
    // The engine records nothing here; neither does the caller it is
    // weighed against.
    caller_options.record = false;
    peers::Baresip caller(caller_options);

    telvane::Engine& engine = telvane::Engine::Get();
    VrxCallListener listener{};
    listener.OnCallStatus = [](void*, int id, int status, int, const char*, int, const char*,
                               const char*) { g_statuses.emplace_back(id, status); };
    engine.AddListener(&listener);
    int zero = 0;
    engine.SetConfig(VRX_PARAM_SIP_PORT_MIN, &zero, 4);
    engine.SetConfig(VRX_PARAM_RTP_PORT_MIN, &zero, 4);
    g_events_queued = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (g_events_queued < 0 || engine.Init(&OnEventsQueued) != 0) {
        std::fprintf(stderr, "engine Init failed\n");
        return 1;
    }
    const std::string host = proxy.ip();
    telvane::FixedProxy fixed{host.c_str(), proxy.port()};
    const std::string far_uri = "sip:" + kFarUser + "@" + registrar;

    // When each caller was asked for each call.
    std::vector<int64_t> our_requests;
    std::vector<int64_t> their_requests;
    auto our_call = [&] {
        int id = 0;
        our_requests.push_back(WallMicroseconds());
        engine.Call(&id, kFarUser.c_str(), &telvane::FixedProxyCallback, &fixed, kOurUser.c_str(),
                    "secret1", nullptr, nullptr);
        if (!Pump(id, VRX_CALL_STAT_ANSWERED, 5s)) return false;
        engine.Hangup(id);
        Pump(id, VRX_CALL_STAT_ENDED, 5s);
        far.WaitEvent("CALL_CLOSED", 2s);
        return true;
    };
    auto their_call = [&] {
        their_requests.push_back(WallMicroseconds());
        caller.Dial(far_uri);
        if (!caller.WaitEvent("CALL_ESTABLISHED", 5s)) return false;
        caller.Hangup();
        caller.WaitEvent("CALL_CLOSED", 2s);
        far.WaitEvent("CALL_CLOSED", 2s);
        return true;
    };
    // Each caller goes first in every other round, so neither always finds
    // the far end just back from the other's call.
    for (int round = 0; round < calls; ++round) {
        const bool ours_first = round % 2 == 0;
        for (bool ours : {ours_first, !ours_first}) {
            if (!(ours ? our_call() : their_call())) {
                std::fprintf(stderr, "%s call %d not answered\n", ours ? "engine" : "baresip",
                             round);
                return 1;
            }
        }
    }

    const auto timings = peers::ParseTimingLog(proxy.Log());

    // CPU of G.711 calls of the same length on each side, a few windows in
    // turn: one window on a shared machine says little.
    std::vector<double> our_cpu;
    std::vector<double> their_cpu;
    const double window = std::chrono::duration<double>(kCpuWindow).count();
    auto our_window = [&] {
        int id = 0;
        engine.Call(&id, kFarUser.c_str(), &telvane::FixedProxyCallback, &fixed, kOurUser.c_str(),
                    "secret1", nullptr, nullptr);
        if (!Pump(id, VRX_CALL_STAT_ANSWERED, 5s)) return false;
        const double start = ProcessCpuSeconds(getpid());
        std::this_thread::sleep_for(kCpuWindow);
        our_cpu.push_back(1000 * (ProcessCpuSeconds(getpid()) - start) / window);
        engine.Hangup(id);
        Pump(id, VRX_CALL_STAT_ENDED, 5s);
        far.WaitEvent("CALL_CLOSED", 2s);
        return true;
    };
    auto their_window = [&] {
        caller.Dial(far_uri);
        if (!caller.WaitEvent("CALL_ESTABLISHED", 5s)) return false;
        const double start = ProcessCpuSeconds(caller.pid());
        std::this_thread::sleep_for(kCpuWindow);
        their_cpu.push_back(1000 * (ProcessCpuSeconds(caller.pid()) - start) / window);
        caller.Hangup();
        caller.WaitEvent("CALL_CLOSED", 2s);
        far.WaitEvent("CALL_CLOSED", 2s);
        return true;
    };
    for (int round = 0; round < kCpuWindows; ++round) {
        const bool ours_first = round % 2 == 0;
        for (bool ours : {ours_first, !ours_first}) {
            if (!(ours ? our_window() : their_window())) {
                std::fprintf(stderr, "%s call for CPU not answered\n", ours ? "engine" : "baresip");
                return 1;
            }
        }
    }

    engine.Terminate();
    engine.RemoveListener(&listener);

    const auto ours = bench::WireSetUps(timings, kOurUser);
    const auto theirs = bench::WireSetUps(timings, kTheirUser);
    std::printf("call set-up, ms, at the proxy (%zu engine calls, %zu baresip calls, in turn):\n",
                ours.size(), theirs.size());
    std::printf("  %-26s %8s %8s   %8s %8s\n", "", "engine", "", "baresip", "");
    std::printf("  %-26s %8s %8s   %8s %8s\n", "", "median", "p90", "median", "p90");
    using bench::WireSetUp;
    PrintRow("INVITE -> 200", ours, theirs, [](const WireSetUp& s) { return s.to_ok_ms; });
    PrintRow("INVITE -> ACK (connected)", ours, theirs,
             [](const WireSetUp& s) { return s.to_ack_ms; });
    PrintRow("caller: 407 -> INVITE", ours, theirs,
             [](const WireSetUp& s) { return s.challenge_turn_ms; });
    PrintRow("caller: 200 -> ACK", ours, theirs, [](const WireSetUp& s) { return s.ok_turn_ms; });
    PrintRow("far end: INVITE -> 200", ours, theirs,
             [](const WireSetUp& s) { return s.far_turn_ms; });
    const RequestTimes our_times = FromRequests(our_requests, ours);
    const RequestTimes their_times = FromRequests(their_requests, theirs);
    PrintValues("request -> INVITE", our_times.to_invite_ms, their_times.to_invite_ms);
    PrintValues("request -> ACK", our_times.to_ack_ms, their_times.to_ack_ms);
    std::printf("CPU per second of a G.711 call, ms/s (%d calls of %.0f s each, in turn):\n",
                kCpuWindows, window);
    std::printf("  %-26s %8s %8s %8s\n", "", "median", "min", "max");
    for (const auto& [name, values] : {std::pair{"engine", &our_cpu}, {"baresip", &their_cpu}}) {
        std::printf("  %-26s %8.2f %8.2f %8.2f\n", name, bench::Percentile(*values, 0.5),
                    bench::Percentile(*values, 0), bench::Percentile(*values, 1));
    }
    std::printf("machine load average %.1f before, %.1f after, on %u cores\n", load_before,
                LoadAverage(), std::thread::hardware_concurrency());
    return 0;
}
