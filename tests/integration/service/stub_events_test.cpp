/*
 * Tests the engine's requests to a service stub outside any call, all for account 1001: a balance
 * query with a right and a wrong pin, subscriptions to the service flag and voice-mail summary,
 * and NOTIFYs sent outside a dialog. One engine binding and one stub are built for the whole suite
 * and shared by its tests. Before each test, SetUp clears the heard lines, fills a fresh listener,
 * hooks a SIP message callback and starts the engine. The callback keeps the engine's own port
 * from its first sent datagram. TearDown undoes these steps in reverse, and every callback writes
 * one text line that the tests wait for by prefix.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <stdlib.h>
#include <algorithm>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine_binding.h"
#include "peers/heard_lines.h"
#include "peers/service_stub.h"

namespace {

using namespace std::chrono_literals;

// Every event the listener heard, as a line.
peers::HeardLines heard;
// The engine's SIP port, from the first datagram it sends.
std::atomic<int> engine_port{0};

// Gives "(null)" for a null pointer, so building a line never constructs a std::string from
// nullptr.
std::string Text(const char* text) {
    return text ? text : "(null)";
}

// Its static members live from SetUpTestSuite to TearDownTestSuite, so every test talks to the
// same engine and stub.
class ServiceStubEvents : public testing::Test {
  protected:
    static inline driver::EngineBinding* engine = nullptr;
    static inline peers::ServiceStub* stub = nullptr;
    // A fresh listener for each test. Its address goes to call 83 in SetUp and to call 84 in
    // TearDown.
    VrxCallListener listener{};

    // The engine's load result is checked in each SetUp, so every test fails with the load error
    // rather than crashing on a dead binding.
    static void SetUpTestSuite() {
        setenv("VOICEKIT_AUDIO_DEVICE", "null", 1);  // no sound hardware here
        engine = new driver::EngineBinding(TELVANE_LIBRARY);
        peers::ServiceStubOptions options;
        peers::StubAccount account;
        account.pin = "1234";
        account.balance = 1234;
        // Caller name and id come back as the last two fields of the balance line. The waiting
        // flag with 2 new and 8 old gives "voicemail <id> 1 2 8", and ucf gives "ucf <id> 1".
        account.caller_name = "Demo User";
        account.caller_id = "15551230001";
        account.messages_waiting = true;
        account.new_messages = 2;
        account.old_messages = 8;
        account.ucf = true;
        options.accounts["1001"] = account;
        stub = new peers::ServiceStub(options);
    }
    static void TearDownTestSuite() {
        delete stub;
        delete engine;
    }

    void SetUp() override {
        ASSERT_TRUE(engine->loaded()) << engine->error();
        // `heard` and `engine_port` are namespace-level and outlive each test, so they are reset
        // here; otherwise a line or port from an earlier test would satisfy a wait.
        heard.Clear();
        engine_port = 0;
        // The reason is part of the line, e.g. "status 3 10 403 Forbidden" for a rejected query.
        listener.OnCallStatus = [](void*, int id, int status, int code, const char* reason, int,
                                   const char*, const char*) {
            heard.Add("status " + std::to_string(id) + " " + std::to_string(status) + " " +
                      std::to_string(code) + " " + Text(reason));
        };
        // Fields in order: id, balance, currency, display mask, account, account status, caller
        // id, caller name. Example: "balance 3 1234 USD #,##0.00 1001 active 15551230001 Demo
        // User".
        listener.OnBalanceQueryResult = [](void*, int id, const VrxBalanceEvent* e) {
            heard.Add("balance " + std::to_string(id) + " " + std::to_string(e->balance) + " " +
                      Text(e->currency) + " " + Text(e->display_mask) + " " + Text(e->account) +
                      " " + Text(e->account_status) + " " + Text(e->caller_id) + " " +
                      Text(e->caller_name));
        };
        listener.OnUcfStatus = [](void*, int id, int enabled) {
            heard.Add("ucf " + std::to_string(id) + " " + std::to_string(enabled));
        };
        listener.OnVoicemailStatus = [](void*, int id, int waiting, int fresh, int old) {
            heard.Add("voicemail " + std::to_string(id) + " " + std::to_string(waiting) + " " +
                      std::to_string(fresh) + " " + std::to_string(old));
        };
        listener.OnEngineNotify = [](void*, int id, const char* event, const char*, const char*,
                                     const char*) {
            heard.Add("notify " + std::to_string(id) + " " + Text(event));
        };
        int zero = 0;
        ENGINE_CALL(*engine, 54, 8, static_cast<const void*>(&zero), 4);
        ENGINE_CALL(*engine, 54, 51, static_cast<const void*>(&zero), 4);
        ENGINE_CALL(*engine, 83, &listener);
        // Only direction 0, the engine's own sends, is used, and only until a port is known. The
        // source port is converted from network to host order.
        ENGINE_CALL(*engine, 93,
                    static_cast<VrxSipMessageCallback>([](const VrxSipMessageEvent* m) {
                        if (m->direction != 0 || engine_port != 0) return;
                        sockaddr_in source{};
                        std::memcpy(&source, m->source_address, sizeof source);
                        engine_port = ntohs(source.sin_port);
                    }));
        // A nonzero result from call 2 stops the test before it sends anything.
        ASSERT_EQ(ENGINE_CALL(*engine, 2, static_cast<VrxNotifyCallback>(nullptr)), 0);
    }
    void TearDown() override {
        // Call 3 comes first, then the message callback is cleared and the listener is given back
        // through call 84.
        ENGINE_CALL(*engine, 3);
        ENGINE_CALL(*engine, 93, static_cast<VrxSipMessageCallback>(nullptr));
        ENGINE_CALL(*engine, 84, &listener);
    }

    // Queries account 1001 at the stub's address with the given pin, and returns the request's id;
    // 0 or less means it was not made.
    int QueryBalance(const char* pin) {
        return ENGINE_CALL(*engine, 91, stub->ip().c_str(), static_cast<int>(stub->port()), "1001",
                           pin, 0, -1);
    }
    // Subscribes account 1001, pin 1234, at the stub to `event`, with content type "application"
    // and the given subtype. The id it returns is the one carried by the ucf or voicemail line.
    int Subscribe(const char* event, const char* subtype) {
        return ENGINE_CALL(*engine, 85, stub->ip().c_str(), static_cast<int>(stub->port()), "1001",
                           "1234", event, "application", subtype, 600, 0);
    }
};

TEST_F(ServiceStubEvents, BalanceQueryGivesTheAccountSummary) {
    const int id = QueryBalance("1234");
    ASSERT_GT(id, 0);
    EXPECT_EQ(
        heard.WaitFor("balance "),
        "balance " + std::to_string(id) + " 1234 USD #,##0.00 1001 active 15551230001 Demo User");
    // The query ends after its one NOTIFY.
    EXPECT_NE(heard.WaitFor("status " + std::to_string(id) + " 10 "), "");
    EXPECT_EQ(heard.Count("balance "), 1u);
}

TEST_F(ServiceStubEvents, WrongPinEndsTheQueryWithForbidden) {
    const int id = QueryBalance("9999");
    ASSERT_GT(id, 0);
    // The whole line is compared, so both the 403 code and its reason text are checked.
    EXPECT_EQ(heard.WaitFor("status " + std::to_string(id) + " 10 "),
              "status " + std::to_string(id) + " 10 403 Forbidden");
    EXPECT_EQ(heard.Count("balance "), 0u);
}

TEST_F(ServiceStubEvents, ServiceFlagAndVoiceMailSubscriptions) {
    const int flag = Subscribe("p-ucf", "p-ucf");
    const int mail = Subscribe("message-summary", "simple-message-summary");
    ASSERT_GT(flag, 0);
    ASSERT_GT(mail, 0);
    // Both values come straight from the account: ucf set gives 1; waiting, 2 new and 8 old give
    // "1 2 8".
    EXPECT_EQ(heard.WaitFor("ucf "), "ucf " + std::to_string(flag) + " 1");
    EXPECT_EQ(heard.WaitFor("voicemail "), "voicemail " + std::to_string(mail) + " 1 2 8");
}

TEST_F(ServiceStubEvents, OutOfDialogNotifyOnlyFromTheServiceItself) {
    // The balance query makes the engine send, so its SIP port is known before the stub is told
    // where to send.
    ASSERT_GT(QueryBalance("1234"), 0);
    ASSERT_NE(heard.WaitFor("balance "), "");
    ASSERT_NE(engine_port.load(), 0);
    const std::string target = "127.0.0.1:" + std::to_string(engine_port.load());
    stub->NotifyOutOfDialog("1001", "p-ucf", target, /*stranger=*/true);
    stub->NotifyOutOfDialog("1001", "message-summary", target, /*stranger=*/true);
    // The 500 ms wait for ucf also gives the earlier voice-mail NOTIFY time to arrive, so the
    // count after it is meaningful.
    EXPECT_EQ(heard.WaitFor("ucf ", 500ms), "");
    EXPECT_EQ(heard.Count("voicemail "), 0u);
    // The same NOTIFY from the service's own address is heard.
    stub->NotifyOutOfDialog("1001", "p-ucf", target);
    // The id is 0 because this NOTIFY belongs to no subscription the engine made.
    EXPECT_EQ(heard.WaitFor("ucf "), "ucf 0 1") << stub->Events();
}

}  // namespace
