#include "sound/mixer_watch.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A mixer over one end of a socket pair: the test writes to the other end as
// a change made elsewhere, and closes it as a card unplugged.
class SocketMixer : public spMixerWatch::Source {
  public:
    SocketMixer() {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0) m_fds[0] = -1;
    }
    ~SocketMixer() override {
        for (int fd : m_fds)
            if (fd >= 0) close(fd);
    }
    void Change() { ASSERT_EQ(write(m_fds[1], "c", 1), 1); }
    void Unplug() {
        close(m_fds[1]);
        m_fds[1] = -1;
    }

    bool Descriptors(std::vector<pollfd>& fds) override {
        fds.assign(1, pollfd{m_fds[0], POLLIN, 0});
        return true;
    }
    bool Events(std::vector<pollfd>& fds, unsigned short& revents) override {
        revents = static_cast<unsigned short>(fds[0].revents);
        return true;
    }
    // Takes the changes in, as a mixer reads its events; an error, leaving
    // them unread, when told to fail.
    bool Handle() override {
        ++handled;  // under the watch's lock, as the test reads it
        if (fail) return false;
        char bytes[64];
        const ssize_t n = recv(m_fds[0], bytes, sizeof bytes, MSG_DONTWAIT);
        if (n > 0) changes += static_cast<int>(n);
        return n > 0;
    }

    int handled = 0;
    int changes = 0;
    bool fail = false;

  private:
    int m_fds[2] = {-1, -1};
};

template <typename Condition>
bool Within(std::chrono::milliseconds limit, Condition done) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

}  // namespace

TEST(MixerWatch, ChangesMadeElsewhereAreHandledAndTold) {
    SocketMixer mixer;
    std::mutex lock;
    std::atomic<int> told{0};
    spMixerWatch watch(mixer, lock, [&] { ++told; });
    ASSERT_TRUE(watch.Watching());
    for (int k = 1; k <= 3; ++k) {
        mixer.Change();
        EXPECT_TRUE(Within(2s, [&] {
            std::lock_guard<std::mutex> hold(lock);
            return mixer.changes == k;
        }));
    }
    EXPECT_TRUE(Within(2s, [&] { return told >= 3; }));
    EXPECT_TRUE(watch.Watching());
    const auto before = std::chrono::steady_clock::now();
    { spMixerWatch idle(mixer, lock, nullptr); }
    EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms) << "an idle watch ends at once";
}

// An unplugged card answers the poll at once for ever, and its events fail:
// the watch ends instead of spinning.
TEST(MixerWatch, AGoneMixerEndsTheWatch) {
    for (const bool hang_up : {true, false}) {
        SCOPED_TRACE(hang_up ? "hang-up" : "failing events");
        SocketMixer mixer;
        std::mutex lock;
        spMixerWatch watch(mixer, lock, nullptr);
        {
            std::lock_guard<std::mutex> hold(lock);
            mixer.fail = !hang_up;
        }
        if (hang_up)
            mixer.Unplug();
        else
            mixer.Change();
        EXPECT_TRUE(Within(2s, [&] { return !watch.Watching(); }));
        std::this_thread::sleep_for(50ms);
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_LE(mixer.handled, 1);
    }
}
