/*
 * Runs libre's re_main on a thread of its own and shares one recursive pthread mutex with the test
 * thread. re_set_mutex has libre hold that mutex while it works, and Run and WaitFor take it from
 * the test's side. The constructor waits until the thread has tried to create the UDP SIP stack.
 * The destructor cancels the loop under the mutex and joins the thread before it destroys the
 * mutex.
 */
#include "libre_loop.h"

#include <mutex>
#include <stdexcept>

#include "base/libre.h"
#include "peers/wait.h"

namespace telvane::testing {
namespace {

// Re-arms a 10 ms timer from its own callback, so the loop has a timer pending until Main cancels
// it.
struct Heartbeat {
    struct tmr timer {};
    static void Beat(void* arg) {
        auto* self = static_cast<Heartbeat*>(arg);
        tmr_start(&self->timer, 10, &Beat, self);
    }
};

}  // namespace

LibreLoop::LibreLoop() {
    // libre is initialised once for the process, though every fixture builds a new loop.
    static std::once_flag once;
    std::call_once(once, [] { libre_init(); });
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Recursive, so code already holding the mutex (a callback, or WaitFor's Run) can lock it
    // again.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    m_thread = std::thread([this] { Main(); });
    // A null m_sip after the wait means the stack could not be created.
    if (!WaitFor([this] { return m_ready; }, std::chrono::seconds(5)) || !m_sip) {
        throw std::runtime_error("no SIP stack");
    }
}

LibreLoop::~LibreLoop() {
    Run([] { re_cancel(); });
    m_thread.join();
    pthread_mutex_destroy(&m_mutex);
}

void LibreLoop::Main() {
    Heartbeat heartbeat;
    pthread_mutex_lock(&m_mutex);
    tmr_init(&heartbeat.timer);
    Heartbeat::Beat(&heartbeat);
    struct sa local;
    sa_set_str(&local, "127.0.0.1", 0);
    // Port 0 lets the system choose a free UDP port, which is read back into m_port.
    if (sip_alloc(&m_sip, nullptr, 32, 32, 32, "test", nullptr, nullptr) == 0 &&
        sip_transp_add(m_sip, SIP_TRANSP_UDP, &local) == 0) {
        struct sa bound;
        if (sip_transp_laddr(m_sip, &bound, SIP_TRANSP_UDP, nullptr) == 0) m_port = sa_port(&bound);
    } else {
        // On failure m_sip becomes null, which makes the constructor throw and keeps re_main from
        // running.
        m_sip = static_cast<struct sip*>(mem_deref(m_sip));
    }
    m_ready = true;
    pthread_mutex_unlock(&m_mutex);
    re_set_mutex(&m_mutex);
    if (m_sip) re_main(nullptr);
    re_set_mutex(nullptr);
    pthread_mutex_lock(&m_mutex);
    tmr_cancel(&heartbeat.timer);
    if (m_sip) {
        sip_close(m_sip, true);
        m_sip = static_cast<struct sip*>(mem_deref(m_sip));
    }
    pthread_mutex_unlock(&m_mutex);
}

void LibreLoop::Run(const std::function<void()>& work) {
    pthread_mutex_lock(&m_mutex);
    work();
    pthread_mutex_unlock(&m_mutex);
}

bool LibreLoop::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return peers::WaitUntil(
        [&] {
            bool result = false;
            Run([&] { result = done(); });
            return result;
        },
        timeout);
}

}  // namespace telvane::testing
