/*
 * Drives an AudioFrameSink from a thread of its own, at the 10 ms frame pace on the monotonic
 * clock. Start launches the thread, which runs Open, then the frame loop, then Close. Start waits
 * for Open's result, so a failed open is reported to the caller. Each pass of Run captures, calls
 * the sink and plays out one or more frames, then sleeps until an absolute deadline. Stop clears
 * the running flag and joins the thread.
 */
#include "audio/paced_device.h"

#include <time.h>

#include <algorithm>
#include <future>

#include "audio/frame.h"
#include "kit/thread_priority.h"

namespace voicekit {

namespace {

// 10 ms in nanoseconds: 10,000,000. kMaxLagNanos is therefore 200 ms.
constexpr long kNanosPerFrame = kFrameMs * 1000000L;
// Further behind than this (a stalled machine), the pace restarts from now
// instead of rushing through the missed frames.
constexpr long kMaxLagNanos = 20 * kNanosPerFrame;

// Keeps tv_nsec below one second. For example, 995,000,000 plus 40,000,000 becomes one more second
// and 35,000,000 ns.
void Advance(timespec& t, long nanos) {
    t.tv_nsec += nanos;
    while (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
}

long NanosBetween(const timespec& from, const timespec& to) {
    return (to.tv_sec - from.tv_sec) * 1000000000L + (to.tv_nsec - from.tv_nsec);
}

}  // namespace

PacedDevice::~PacedDevice() {
    Stop();
}

bool PacedDevice::Start(AudioFrameSink& sink) {
    // A second Start while the thread still exists fails without touching it; the caller must call
    // Stop first.
    if (m_thread.joinable()) return false;
    std::promise<bool> opened;
    auto result = opened.get_future();
    m_running = true;
    // The lambda refers to the local promise by reference. That works only because Start blocks on
    // the future until set_value has run.
    m_thread = std::thread([this, &sink, &opened] {
        AskRealtimeScheduling();
        const bool ok = Open();
        opened.set_value(ok);
        if (!ok) return;
        Run(sink);
        Close();
    });
    // On a failed Open the thread has already returned, so the join here does not wait for it.
    if (!result.get()) {
        m_running = false;
        m_thread.join();
        return false;
    }
    return true;
}

void PacedDevice::Stop() {
    // The loop sees the flag only at the top of a pass. Stop can therefore wait out the current
    // wake-up's frames and one sleep of up to their length.
    m_running = false;
    if (m_thread.joinable()) m_thread.join();
}

void PacedDevice::Run(AudioFrameSink& sink) {
    std::int16_t capture[kFrameSamples];
    std::int16_t playout[kFrameSamples];
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (m_running.load(std::memory_order_relaxed)) {
        int frames = 1;
        if (m_whole_packets) {
            sink.OnWakeUp();
            // A sink answering 0 or less still gets one frame. An answer of 4 makes one wake-up
            // carry 40 ms of frames.
            frames = std::max(sink.FramesPerWake(), 1);
        }
        for (int frame = 0; frame < frames; ++frame) {
            Capture(capture);
            sink.OnFrame(capture, playout);
            Playout(playout);
        }
        // The deadline moves forward from the previous deadline, not from now, so small oversleeps
        // do not add up into drift.
        Advance(next, kNanosPerFrame * frames);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // A lag beyond 200 ms drops the missed frames: the next wake-up is immediate and the pace
        // restarts from now.
        if (NanosBetween(next, now) > kMaxLagNanos) next = now;
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}

}  // namespace voicekit
