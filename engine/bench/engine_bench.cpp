// engine_bench [library file]
// Prints events queued and delivered per second through the event ring and
// ProcessEvents (one by one, and in batches as a GUI thread would take them),
// then Init and Terminate times of the real library with nothing open.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "events/event_queue.h"

namespace {

using Clock = std::chrono::steady_clock;

// These listener hooks do nothing, so the queue's own cost is all that gets measured.
struct NoHooks : telvane::IncomingCallHooks {
    void ClearTaken(int) override {}
    void RejectIfUntaken(int) override {}
};

// Counts OnCallStatus deliveries and is reset before each run. It is atomic because in CrossThread
// the consumer thread increments it while the writer reads it to pace itself.
std::atomic<long long> g_delivered{0};

// Writes `total` events in groups of `batch`, draining after each group on the same thread. With
// 2,000,000 events and a batch of 1000, that is 2000 ProcessEvents calls.
double EventsPerSecond(int batch, int total) {
    telvane::EngineLock lock;
    NoHooks hooks;
    telvane::EventQueue queue(lock, hooks);
    VrxCallListener listener{};
    listener.OnCallStatus = [](void*, int, int, int, const char*, int, const char*, const char*) {
        ++g_delivered;
    };
    queue.AddListener(&listener);
    // The notify callback is empty because the loop itself drains after every batch.
    queue.Open(+[] {});
    g_delivered = 0;
    const auto start = Clock::now();
    for (int i = 0; i < total; i += batch) {
        for (int j = 0; j < batch; ++j) {
            queue.CallStatus(0x101, VRX_CALL_STAT_RINGING, 180, "Ringing", 0, nullptr, nullptr);
        }
        queue.ProcessEvents();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // A shortfall in deliveries or any drop flags the printed rate as not covering every event.
    if (g_delivered.load() != total || queue.dropped() != 0) std::printf("  (lost events!)\n");
    return total / seconds;
}

// The engine thread writes, another thread delivers on notification (as the
// program's GUI thread does). Writes are paced in bursts so the ring can
// drain; reports delivered events per second and any drops.
std::mutex g_wake_mutex;
std::condition_variable g_wake;
// The notify callback and main set this flag, and the consumer clears it before draining; it is
// written under g_wake_mutex.
bool g_pending = false;

void CrossThread(int total, int burst) {
    telvane::EngineLock lock;
    NoHooks hooks;
    telvane::EventQueue queue(lock, hooks);
    VrxCallListener listener{};
    listener.OnCallStatus = [](void*, int, int, int, const char*, int, const char*, const char*) {
        ++g_delivered;
    };
    queue.AddListener(&listener);
    // The notify callback only flags the work and wakes the consumer, so all draining happens on
    // the consumer thread.
    queue.Open(+[] {
        {
            std::lock_guard guard(g_wake_mutex);
            g_pending = true;
        }
        g_wake.notify_one();
    });
    g_delivered = 0;
    std::atomic<bool> done{false};
    std::thread consumer([&] {
        // The loop runs until the writer is done and nothing is pending. The 5 ms bound on the
        // wait lets it see `done` even without a notification.
        while (!done.load() || g_pending) {
            std::unique_lock guard(g_wake_mutex);
            g_wake.wait_for(guard, std::chrono::milliseconds(5), [] { return g_pending; });
            g_pending = false;
            guard.unlock();
            queue.ProcessEvents();
        }
        // One last drain catches events written between the final check and the loop's exit.
        queue.ProcessEvents();
    });
    const auto start = Clock::now();
    // After each burst the writer waits until at most 1000 events are undelivered. For example,
    // after the 11th burst of 100 (1100 written) it yields until 100 or more have been delivered.
    for (int written = 0; written < total; written += burst) {
        {
            // Events are written under the engine lock, one burst at a time.
            std::lock_guard guard(lock);
            for (int j = 0; j < burst; ++j) {
                queue.CallStatus(0x101, VRX_CALL_STAT_RINGING, 180, "Ringing", 0, nullptr, nullptr);
            }
        }
        while (written + burst - g_delivered > 1000) std::this_thread::yield();
    }
    done.store(true);
    {
        // Setting g_pending after `done` wakes the consumer at once rather than at its timeout.
        std::lock_guard guard(g_wake_mutex);
        g_pending = true;
    }
    g_wake.notify_one();
    consumer.join();
    // The time is taken after join, so it includes the consumer's final drains.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf(
        "  writer and reader threads, bursts of %d: %.2f million events/s delivered, "
        "%llu dropped\n",
        burst, g_delivered / seconds / 1e6, static_cast<unsigned long long>(queue.dropped()));
}

struct Timing {
    double median_ms;
    double max_ms;
};

// Sorts in place; the median is the upper middle element for an even count (index 100 of 200), and
// the maximum is the last. The vector must not be empty.
Timing Summarise(std::vector<double>& samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.back()};
}

}  // namespace

int main(int argc, char** argv) {
    // TELVANE_LIBRARY is a macro defined outside this file.
    const char* library = argc > 1 ? argv[1] : TELVANE_LIBRARY;
    constexpr int kEvents = 2'000'000;
    std::printf("events through ring + ProcessEvents (%d call-status events each)\n", kEvents);
    for (int batch : {1, 10, 100, 1000}) {
        std::printf("  batch %4d: %.2f million events/s\n", batch,
                    EventsPerSecond(batch, kEvents) / 1e6);
    }

    CrossThread(kEvents, 100);

    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here, before any timing.
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::printf("cannot load %s: %s\n", library, dlerror());
        return 1;
    }
    auto init = reinterpret_cast<int (*)(VrxNotifyCallback)>(dlsym(handle, "telvane_ord_2"));
    auto terminate = reinterpret_cast<int (*)()>(dlsym(handle, "telvane_ord_3"));
    auto set_config =
        reinterpret_cast<int (*)(int, const void*, int)>(dlsym(handle, "telvane_ord_54"));
    const int automatic_port = 0;
    // This call is made once before the cycles, with a four-byte int of 0, so every Init starts
    // from the same setting.
    set_config(8, &automatic_port, 4);
    constexpr int kCycles = 200;
    std::vector<double> init_ms, terminate_ms;
    // Each cycle times Init and Terminate separately. A failed Init ends the program with status
    // 1.
    for (int i = 0; i < kCycles; ++i) {
        auto start = Clock::now();
        if (init(nullptr) != 0) {
            std::printf("Init failed\n");
            return 1;
        }
        init_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        start = Clock::now();
        terminate();
        terminate_ms.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const Timing i = Summarise(init_ms);
    const Timing t = Summarise(terminate_ms);
    std::printf("Init with nothing open (%d cycles):      median %.2f ms, max %.2f ms\n", kCycles,
                i.median_ms, i.max_ms);
    std::printf("Terminate with nothing open (%d cycles): median %.2f ms, max %.2f ms\n", kCycles,
                t.median_ms, t.max_ms);
    dlclose(handle);
    return 0;
}
