// Benchmark (not a test): call set-up time and CPU of a G.711 call, the
// engine side by side with baresip placing the same calls, in turn, through
// the same Kamailio to the same baresip far end. Set-up is timed where both
// callers meet the same clock: at the proxy, from the first INVITE in to the
// 200 passed back and to the caller's ACK of it. The argument is the number
// of calls per caller (50 when absent).
//   cmake --build build --target calls_bench && build/tests/integration/calls/bench/calls_bench
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

bool Pump(int id, int status, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        telvane::Engine::Get().ProcessEvents();
        for (const auto& [who, what] : g_statuses) {
            if (who == id && what == status) return true;
        }
        std::this_thread::sleep_for(200us);
    }
    return false;
}

double Ms(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double OwnCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time of another process's threads to the nanosecond (its clock-tick
// totals in /proc/PID/stat are too coarse for a few seconds of a call).
double ProcessCpuSeconds(pid_t pid) {
    double nanoseconds = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream in(task.path() / "schedstat");
        double on_cpu = 0;
        if (in >> on_cpu) nanoseconds += on_cpu;
    }
    return nanoseconds / 1e9;
}

void PrintRow(const char* name, const std::vector<bench::WireSetUp>& ours,
              const std::vector<bench::WireSetUp>& theirs,
              const std::function<double(const bench::WireSetUp&)>& field) {
    std::vector<double> our_values;
    std::vector<double> their_values;
    for (const auto& set_up : ours) our_values.push_back(field(set_up));
    for (const auto& set_up : theirs) their_values.push_back(field(set_up));
    std::printf("  %-26s %8.2f %8.2f   %8.2f %8.2f\n", name, bench::Percentile(our_values, 0.5),
                bench::Percentile(our_values, 0.9), bench::Percentile(their_values, 0.5),
                bench::Percentile(their_values, 0.9));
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
    setenv("VOICEKIT_AUDIO_OUT", (dir.path() / "loudspeaker.wav").c_str(), 1);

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
    if (engine.Init(nullptr) != 0) {
        std::fprintf(stderr, "engine Init failed\n");
        return 1;
    }
    const std::string host = proxy.ip();
    telvane::FixedProxy fixed{host.c_str(), proxy.port()};
    const std::string far_uri = "sip:" + kFarUser + "@" + registrar;

    // Each caller's own view (API call to answered; control-socket dial to
    // established), which includes its control path.
    std::vector<double> our_answered;
    std::vector<double> their_established;
    auto our_call = [&] {
        int id = 0;
        const auto start = Clock::now();
        engine.Call(&id, kFarUser.c_str(), &telvane::FixedProxyCallback, &fixed, kOurUser.c_str(),
                    "secret1", nullptr, nullptr);
        if (!Pump(id, VRX_CALL_STAT_ANSWERED, 5s)) return false;
        our_answered.push_back(Ms(Clock::now() - start));
        engine.Hangup(id);
        Pump(id, VRX_CALL_STAT_ENDED, 5s);
        far.WaitEvent("CALL_CLOSED", 2s);
        return true;
    };
    auto their_call = [&] {
        const auto dial = Clock::now();
        caller.Dial(far_uri);
        if (!caller.WaitEvent("CALL_ESTABLISHED", 5s)) return false;
        their_established.push_back(Ms(Clock::now() - dial));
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
        const double start = OwnCpuSeconds();
        std::this_thread::sleep_for(kCpuWindow);
        our_cpu.push_back(1000 * (OwnCpuSeconds() - start) / window);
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
    std::printf("call set-up at the proxy, ms (%zu engine calls, %zu baresip calls, in turn):\n",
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
    std::printf("  %-26s %8.2f %8.2f   %8.2f %8.2f\n", "own view (API / control)",
                bench::Percentile(our_answered, 0.5), bench::Percentile(our_answered, 0.9),
                bench::Percentile(their_established, 0.5),
                bench::Percentile(their_established, 0.9));
    std::printf("CPU per second of a G.711 call, ms/s (%d calls of %.0f s each, in turn):\n",
                kCpuWindows, window);
    std::printf("  %-26s %8s %8s %8s\n", "", "median", "min", "max");
    for (const auto& [name, values] : {std::pair{"engine", &our_cpu}, {"baresip", &their_cpu}}) {
        std::printf("  %-26s %8.2f %8.2f %8.2f\n", name, bench::Percentile(*values, 0.5),
                    bench::Percentile(*values, 0), bench::Percentile(*values, 1));
    }
    return 0;
}
