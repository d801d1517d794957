// Benchmark (not a test): call set-up time and CPU of a G.711 call, the
// engine side by side with baresip placing the same call through the same
// Kamailio to the same baresip far end.
//   cmake --build build --target calls_bench && build/tests/integration/calls/bench/calls_bench
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/fixed_proxy.h"
#include "core/engine.h"
#include "peers/baresip.h"
#include "peers/kamailio.h"
#include "peers/temp_dir.h"
#include "peers/wav.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSetUpRounds = 20;
constexpr auto kCallLength = 5s;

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

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double OwnCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The pid of the baresip whose command line names `folder`.
pid_t PidOf(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline");
        std::string cmdline((std::istreambuf_iterator<char>(in)), {});
        if (cmdline.find("baresip") != std::string::npos &&
            cmdline.find(folder.string()) != std::string::npos) {
            return static_cast<pid_t>(std::stoi(name));
        }
    }
    return -1;
}

double ProcessCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14 || index == 15) ticks += std::stod(field);
        if (index == 15) break;
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main() {
    peers::TempDir dir("calls-bench");
    peers::WriteToneWav(dir.path() / "microphone.wav", 700, 60, 16000);
    setenv("VOICEKIT_AUDIO_DEVICE", "file", 1);
    setenv("VOICEKIT_AUDIO_IN", (dir.path() / "microphone.wav").c_str(), 1);
    setenv("VOICEKIT_AUDIO_OUT", (dir.path() / "loudspeaker.wav").c_str(), 1);

    peers::KamailioOptions accounts;
    accounts.users = {{"1001", "secret1"}, {"1002", "secret2"}, {"1003", "secret3"}};
    peers::Kamailio proxy(accounts);
    const std::string registrar = proxy.ip() + ":" + std::to_string(proxy.port());
    peers::BaresipOptions far_options;
    far_options.user = "1002";
    far_options.password = "secret2";
    far_options.registrar = registrar;
    peers::Baresip far(far_options);
    peers::BaresipOptions caller_options;
    caller_options.user = "1003";
    caller_options.password = "secret3";
    caller_options.registrar = registrar;
    caller_options.answer_mode = "manual";
    peers::Baresip caller(caller_options);

    telvane::Engine& engine = telvane::Engine::Get();
    VrxCallListener listener{};
    listener.OnCallStatus = [](void*, int id, int status, int, const char*, int, const char*,
                               const char*) { g_statuses.emplace_back(id, status); };
    engine.AddListener(&listener);
    int zero = 0;
    engine.SetConfig(telvane::param::kSipPortMin, &zero, 4);
    engine.SetConfig(telvane::param::kRtpPortMin, &zero, 4);
    if (engine.Init(nullptr) != 0) {
        std::fprintf(stderr, "engine Init failed\n");
        return 1;
    }
    const std::string host = proxy.ip();
    telvane::FixedProxy fixed{host.c_str(), proxy.port()};
    const std::string far_uri = "sip:1002@" + registrar;

    std::vector<double> ours;
    std::vector<double> theirs;
    for (int round = 0; round < kSetUpRounds; ++round) {
        int id = 0;
        const auto start = Clock::now();
        engine.Call(&id, "1002", &telvane::FixedProxyCallback, &fixed, "1001", "secret1", nullptr,
                    nullptr);
        if (!Pump(id, VRX_CALL_STAT_ANSWERED, 5s)) {
            std::fprintf(stderr, "engine call %d not answered\n", round);
            return 1;
        }
        ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        engine.Hangup(id);
        Pump(id, VRX_CALL_STAT_ENDED, 5s);
        far.WaitEvent("CALL_CLOSED", 2s);

        const auto dial = Clock::now();
        caller.Dial(far_uri);
        if (!caller.WaitEvent("CALL_ESTABLISHED", 5s)) {
            std::fprintf(stderr, "baresip call %d not answered\n", round);
            return 1;
        }
        theirs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - dial).count());
        caller.Hangup();
        caller.WaitEvent("CALL_CLOSED", 2s);
        far.WaitEvent("CALL_CLOSED", 2s);
    }

    // CPU of one G.711 call of the same length on each side.
    int id = 0;
    engine.Call(&id, "1002", &telvane::FixedProxyCallback, &fixed, "1001", "secret1", nullptr,
                nullptr);
    Pump(id, VRX_CALL_STAT_ANSWERED, 5s);
    const double our_start = OwnCpuSeconds();
    std::this_thread::sleep_for(kCallLength);
    const double our_cpu = OwnCpuSeconds() - our_start;
    engine.Hangup(id);
    Pump(id, VRX_CALL_STAT_ENDED, 5s);
    far.WaitEvent("CALL_CLOSED", 2s);

    const pid_t caller_pid = PidOf(caller.recordings_dir().parent_path());
    caller.Dial(far_uri);
    caller.WaitEvent("CALL_ESTABLISHED", 5s);
    const double their_start = caller_pid > 0 ? ProcessCpuSeconds(caller_pid) : 0;
    std::this_thread::sleep_for(kCallLength);
    const double their_cpu = caller_pid > 0 ? ProcessCpuSeconds(caller_pid) - their_start : -1;
    caller.Hangup();

    engine.Terminate();
    engine.RemoveListener(&listener);
    const double seconds = std::chrono::duration<double>(kCallLength).count();
    std::printf("call set-up, INVITE to answered, median of %d through Kamailio:\n", kSetUpRounds);
    std::printf("  engine   %.2f ms\n  baresip  %.2f ms\n", Median(ours), Median(theirs));
    std::printf("CPU per second of a G.711 call (%.0f s call):\n", seconds);
    std::printf("  engine   %.2f ms/s\n  baresip  %.2f ms/s\n", 1000 * our_cpu / seconds,
                their_cpu < 0 ? -1.0 : 1000 * their_cpu / seconds);
    return 0;
}
