#include "kit/thread_priority.h"

#include <pthread.h>
#include <sched.h>

namespace voicekit {

namespace {
// Low among real-time priorities: ahead of ordinary threads, behind a sound
// server's own.
constexpr int kRealtimePriority = 10;
}  // namespace

bool AskRealtimeScheduling() {
    sched_param parameter{};
    parameter.sched_priority = kRealtimePriority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter) == 0;
}

}  // namespace voicekit
