#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "engine_binding.h"

namespace {

class EngineLifecycle : public testing::Test {
protected:
    static inline driver::EngineBinding* engine = nullptr;

    static void SetUpTestSuite() { engine = new driver::EngineBinding(TELVANE_LIBRARY); }
    static void TearDownTestSuite() {
        delete engine;
        engine = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(engine->loaded()) << engine->error();
        SetInt(8, 0);  // system-chosen SIP port: tests never collide
        SetInt(51, 0);
    }
    void TearDown() override { ENGINE_CALL(*engine, 3); }

    int SetInt(int id, int value) {
        return ENGINE_CALL(*engine, 54, id, static_cast<const void*>(&value), 4);
    }
};

TEST_F(EngineLifecycle, OperationsBeforeInitAnswerNotInitialised) {
    auto& e = *engine;
    const int results[] = {
        ENGINE_CALL(e, 3),
        ENGINE_CALL(e, 60),
        ENGINE_CALL(e, 11, 0x101),
        ENGINE_CALL(e, 12, 0x101),
        ENGINE_CALL(e, 53, 0x101),
        ENGINE_CALL(e, 52, static_cast<int*>(nullptr), 0),
        ENGINE_CALL(e, 80, "100", "127.0.0.1", 5060, "u", "p", "n",
                    static_cast<const char* const*>(nullptr)),
        ENGINE_CALL(e, 56, "127.0.0.1", 5060, "u", "p", 3600),
        ENGINE_CALL(e, 29, "127.0.0.1", 5060, "u", "p"),
        ENGINE_CALL(e, 89, "127.0.0.1", 5060),
        ENGINE_CALL(e, 8, "123"),
        ENGINE_CALL(e, 45, 0x101),
        ENGINE_CALL(e, 59, 0x101, -1),
    };
    for (int result : results) EXPECT_EQ(result, -1000);
    // Settings, listeners and the not-supported ones need no Init.
    EXPECT_EQ(SetInt(0, 1), 0);
    EXPECT_EQ(ENGINE_CALL(e, 24, 1, 2), -2000);
    EXPECT_EQ(ENGINE_CALL(e, 65, 1, 2, 3), -2000);
    EXPECT_EQ(ENGINE_CALL(e, 48, 1), -1);
    EXPECT_EQ(ENGINE_CALL(e, 67, 1, 2), -1);
    EXPECT_EQ(ENGINE_CALL(e, 9), 0);
}

TEST_F(EngineLifecycle, SecondInitAnswersAlreadyInitialised) {
    ASSERT_EQ(ENGINE_CALL(*engine, 2, nullptr), 0);
    EXPECT_EQ(ENGINE_CALL(*engine, 2, nullptr), -999);
    EXPECT_EQ(ENGINE_CALL(*engine, 3), 0);
    EXPECT_EQ(ENGINE_CALL(*engine, 3), -1000);
}

TEST_F(EngineLifecycle, SipPortRangeOfOneTakenPortAnswersNoPort) {
    const int held = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);

    SetInt(8, port);
    SetInt(51, port);
    EXPECT_EQ(ENGINE_CALL(*engine, 2, nullptr), -991);
    EXPECT_EQ(ENGINE_CALL(*engine, 60), -1000);  // the failed Init left nothing running
    SetInt(8, 0);
    SetInt(51, 0);
    EXPECT_EQ(ENGINE_CALL(*engine, 2, nullptr), 0);
    close(held);
}

TEST_F(EngineLifecycle, InitAfterTerminateWorksAndKeepsListeners) {
    VrxCallListener listeners[9]{};
    for (int i = 0; i < 8; ++i) ASSERT_EQ(ENGINE_CALL(*engine, 83, &listeners[i]), 0);
    ASSERT_EQ(ENGINE_CALL(*engine, 2, nullptr), 0);
    ASSERT_EQ(ENGINE_CALL(*engine, 3), 0);
    ASSERT_EQ(ENGINE_CALL(*engine, 2, nullptr), 0);
    EXPECT_EQ(ENGINE_CALL(*engine, 83, &listeners[8]), -996);
    EXPECT_EQ(ENGINE_CALL(*engine, 60), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ENGINE_CALL(*engine, 84, &listeners[i]), 0);
    EXPECT_EQ(ENGINE_CALL(*engine, 84, &listeners[0]), -995);
}

TEST_F(EngineLifecycle, TerminateWithNothingOpenIsQuick) {
    ASSERT_EQ(ENGINE_CALL(*engine, 2, nullptr), 0);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(ENGINE_CALL(*engine, 3), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST_F(EngineLifecycle, UnknownIdsAfterInit) {
    ASSERT_EQ(ENGINE_CALL(*engine, 2, nullptr), 0);
    for (int id : {0, 65, 0x100, 0x101}) {
        EXPECT_EQ(ENGINE_CALL(*engine, 11, id), -998) << id;
        EXPECT_EQ(ENGINE_CALL(*engine, 53, id), -998) << id;
        EXPECT_EQ(ENGINE_CALL(*engine, 45, id), -998) << id;
    }
    EXPECT_EQ(ENGINE_CALL(*engine, 52, static_cast<int*>(nullptr), 0), 0);
    char instance[65] = {};
    ASSERT_EQ(ENGINE_CALL(*engine, 55, 25, static_cast<void*>(instance), 65), 0);
    EXPECT_GE(std::string(instance).size(), 12u);
    int t1 = 0;
    ENGINE_CALL(*engine, 55, 17, static_cast<void*>(&t1), 4);
    EXPECT_EQ(t1, 1000);
}

}  // namespace
