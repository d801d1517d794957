// Registration benchmark (not a test): REGISTER round trips per second
// through the real engine library against Kamailio on loopback, with digest
// authentication, and the process CPU spent per registration (the engine
// thread plus event delivery; Kamailio runs in its own processes).
//
//   registration_bench [registrations] [in flight]

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "engine_binding.h"
#include "peers/kamailio.h"

namespace {

using Clock = std::chrono::steady_clock;
// Registrations cycle through users u0 to u15 by `started % kUsers`; the 17th registration
// (started 16) reuses u0.
constexpr int kUsers = 16;

// Guards g_pending and g_status, which the engine's callbacks write while RunRound reads them.
std::mutex g_mutex;
std::condition_variable g_woken;
// A flag rather than only the condition variable, so a Notify that comes before RunRound starts
// waiting is not lost.
bool g_pending = false;
std::map<int, int> g_status;  // id -> last status

// Given to call 2 as its callback. It only marks work pending and wakes RunRound.
void Notify() {
    std::lock_guard guard(g_mutex);
    g_pending = true;
    g_woken.notify_one();
}

// Keeps only the latest status per id, so a status that is overwritten before a scan is never
// seen.
void OnCallStatus(void*, int id, int status, int, const char*, int, const char*, const char*) {
    std::lock_guard guard(g_mutex);
    g_status[id] = status;
}

// User plus system time for the whole process. Seconds and microseconds are summed apart: 1 s
// 900000 us plus 0 s 200000 us gives 1 + 1.1 = 2.1.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs `count` registrations, `window` at a time; seconds taken, or -1.
double RunRound(driver::EngineBinding& engine, const peers::Kamailio& kamailio, int count,
                int window, bool registering, std::set<int>& ids) {
    const auto start = Clock::now();
    int started = 0;
    int done = 0;
    std::set<int> open;
    auto ids_it = ids.begin();
    while (done < count) {
        // Tops the open set up to `window`. With window 32 and count 60, 32 start at once, and
        // more start as earlier ones finish until all 60 have started.
        while (static_cast<int>(open.size()) < window && started < count) {
            int id;
            if (registering) {
                const std::string user = "u" + std::to_string(started % kUsers);
                id = ENGINE_CALL(engine, 56, kamailio.ip().c_str(),
                                 static_cast<int>(kamailio.port()), user.c_str(), "pw", 3600);
                ids.insert(id);
            } else {
                // Removal takes ids in ascending order from the set filled by the registering
                // round of the same batch, and makes call 11 on each.
                id = *ids_it++;
                ENGINE_CALL(engine, 11, id);
            }
            if (id <= 0) {
                std::fprintf(stderr, "no object: %d\n", id);
                return -1;
            }
            open.insert(id);
            ++started;
        }
        {
            std::unique_lock lock(g_mutex);
            // Returns at once if a Notify already came. After 5 s it goes on anyway, so the scan
            // and the 120 s limit still run.
            g_woken.wait_for(lock, std::chrono::seconds(5), [] { return g_pending; });
            g_pending = false;
        }
        // Made after every wake, before the status map is read under the lock.
        ENGINE_CALL(engine, 60);
        std::lock_guard guard(g_mutex);
        for (auto it = open.begin(); it != open.end();) {
            const auto found = g_status.find(*it);
            const int want = registering ? VRX_REGISTERED : VRX_CALL_STAT_ENDED;
            if (found != g_status.end() &&
                (found->second == want || (registering && found->second == VRX_CALL_STAT_ENDED))) {
                if (found->second != want) {
                    std::fprintf(stderr, "object %d ended without registering\n", *it);
                    return -1;
                }
                it = open.erase(it);
                ++done;
            } else {
                ++it;
            }
        }
        if (Clock::now() - start > std::chrono::seconds(120)) return -1;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    // std::atoi gives 0 for text that is not a number.
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int window = argc > 2 ? std::atoi(argv[2]) : 32;
    peers::KamailioOptions options;
    // Kamailio looks a password up through a chain of tests, one per user:
    // a few users, each registered from many objects, keep that chain short.
    for (int i = 0; i < kUsers; ++i) options.users["u" + std::to_string(i)] = "pw";
    peers::Kamailio kamailio(options);

    driver::EngineBinding engine(TELVANE_LIBRARY);
    if (!engine.loaded()) {
        std::fprintf(stderr, "%s\n", engine.error().c_str());
        return 1;
    }
    const int zero = 0;
    ENGINE_CALL(engine, 54, 8, static_cast<const void*>(&zero), 4);
    VrxCallListener listener{};
    listener.OnCallStatus = &OnCallStatus;
    ENGINE_CALL(engine, 83, &listener);
    // Notify goes to call 2 here; a nonzero result ends the run with exit code 1.
    if (ENGINE_CALL(engine, 2, &Notify) != 0) return 1;

    std::printf("registrations: %d, %d in flight at a time, Kamailio %s\n", count, window,
                kamailio.hostport().c_str());
    // Registrations hold their slot until they are removed: they go in
    // batches that fit the object table, each removed before the next.
    constexpr int kBatch = 60;
    // Two passes: one registration at a time first, then `window` at a time.
    for (const int in_flight : {1, window}) {
        // The one-at-a-time pass is capped at 300 registrations, min(count, 300).
        const int total = in_flight == 1 ? std::min(count, 300) : count;
        double register_seconds = 0;
        double remove_seconds = 0;
        double cpu = 0;
        for (int batch_start = 0; batch_start < total; batch_start += kBatch) {
            const int batch = std::min(kBatch, total - batch_start);
            std::set<int> ids;
            {
                std::lock_guard guard(g_mutex);
                // Statuses from the previous batch are dropped, so a recycled id cannot look
                // finished at once.
                g_status.clear();
            }
            // CPU time is taken only around the registering round, so removals do not count in the
            // per-registration figure.
            const double cpu_before = CpuSeconds();
            const double took = RunRound(engine, kamailio, batch, in_flight, true, ids);
            cpu += CpuSeconds() - cpu_before;
            // Removal runs only when registering succeeded; otherwise -1 is passed on to the
            // failure check.
            const double removal =
                took < 0 ? -1 : RunRound(engine, kamailio, batch, in_flight, false, ids);
            if (took < 0 || removal < 0) {
                std::fprintf(stderr, "round failed\n");
                ENGINE_CALL(engine, 3);
                return 1;
            }
            register_seconds += took;
            remove_seconds += removal;
        }
        // Rates are totals over summed round times. For example, 300 registrations in 0.5 s print
        // 600 registrations/s, and 0.03 s of CPU over 300 prints 100 us each.
        std::printf(
            "  %2d in flight: %5d registrations in %.3f s = %7.0f registrations/s, "
            "%.0f us CPU each; removals %7.0f/s\n",
            in_flight, total, register_seconds, total / register_seconds, cpu / total * 1e6,
            total / remove_seconds);
    }
    ENGINE_CALL(engine, 3);
    ENGINE_CALL(engine, 84, &listener);
    return 0;
}
