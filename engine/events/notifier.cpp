#include "events/notifier.h"

#include <sys/eventfd.h>

#include <atomic>
#include <mutex>

namespace telvane {
namespace {

// Lives until the process ends, as the host's loop may poll it at any time.
std::atomic<int> g_notifier_fd{-1};

void Notify() {
    const int fd = g_notifier_fd.load(std::memory_order_acquire);
    if (fd >= 0) eventfd_write(fd, 1);
}

}  // namespace

VrxNotifyCallback CreateNotifier() {
    static std::mutex creating;
    std::lock_guard guard(creating);
    if (g_notifier_fd.load() >= 0) return nullptr;
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) return nullptr;
    g_notifier_fd.store(fd, std::memory_order_release);
    return &Notify;
}

int NotifierFd() {
    return g_notifier_fd.load(std::memory_order_acquire);
}

}  // namespace telvane
