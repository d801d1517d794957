#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine_binding.h"
#include "peers/net.h"
#include "peers/sip_probe.h"

namespace {

using namespace std::chrono_literals;

std::mutex g_mutex;
std::vector<std::thread::id> g_delivered_on;

void OnSipMessage(const VrxSipMessageEvent*) {
    std::lock_guard guard(g_mutex);
    g_delivered_on.push_back(std::this_thread::get_id());
}

std::size_t Delivered() {
    std::lock_guard guard(g_mutex);
    return g_delivered_on.size();
}

// A host that takes the engine's notifier before Init and serves its
// descriptor in its own loop: every event reaches it on its own thread.
// Runs first in a process of its own, as the notifier is handed out once.
TEST(Notifier, TakenBeforeInitDeliversEveryEventOnTheHostThread) {
    driver::EngineBinding engine(TELVANE_LIBRARY);
    ASSERT_TRUE(engine.loaded()) << engine.error();
    void* library = dlopen(TELVANE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    const auto notify_fd = reinterpret_cast<int (*)()>(dlsym(library, "telvane_notify_fd"));
    ASSERT_NE(notify_fd, nullptr);
    EXPECT_EQ(notify_fd(), -1);

    const VrxNotifyCallback notifier = ENGINE_CALL(engine, 61);
    ASSERT_NE(notifier, nullptr);
    EXPECT_EQ(ENGINE_CALL(engine, 61), nullptr);
    const int fd = notify_fd();
    ASSERT_GE(fd, 0);

    const int port = peers::FreeUdpPort();
    int value = port;
    ENGINE_CALL(engine, 54, 8, static_cast<const void*>(&value), 4);
    ASSERT_EQ(ENGINE_CALL(engine, 93, &OnSipMessage), 0);
    ASSERT_EQ(ENGINE_CALL(engine, 2, notifier), 0);
    EXPECT_EQ(ENGINE_CALL(engine, 61), nullptr);

    // An OPTIONS answered by the engine: two records, one each way.
    peers::SipProbe probe;
    std::thread asking([&] {
        probe.Send({.method = "OPTIONS", .uri = "sip:probe@127.0.0.1:" + std::to_string(port)},
                   "127.0.0.1", static_cast<std::uint16_t>(port));
    });
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (Delivered() < 2 && std::chrono::steady_clock::now() < deadline) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 100) != 1) continue;
        eventfd_t count = 0;
        eventfd_read(fd, &count);
        ENGINE_CALL(engine, 60);
    }
    asking.join();
    {
        std::lock_guard guard(g_mutex);
        ASSERT_EQ(g_delivered_on.size(), 2u);
        for (const std::thread::id& id : g_delivered_on) EXPECT_EQ(id, std::this_thread::get_id());
    }
    ENGINE_CALL(engine, 93, nullptr);
    ENGINE_CALL(engine, 3);
    EXPECT_EQ(ENGINE_CALL(engine, 61), nullptr);
    dlclose(library);
}

}  // namespace
