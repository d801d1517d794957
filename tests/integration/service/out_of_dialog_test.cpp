/*
 * Drives the real engine, with a fake voice kit, to check which NOTIFY requests arriving outside
 * any dialog it accepts and how it reports them. A sender counts only once the engine's service
 * has noted a request sent to its address, and EngineSentTo feeds such a request in by hand.
 * Listener callbacks turn each report into one line in a shared log. Each test compares those
 * lines, in order, with the reports it expects.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/engine.h"
#include "fake_kit.h"
#include "peers/heard_lines.h"
#include "peers/sip_probe.h"
#include "service/service_handlers.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;

// What the listener heard, one line per event.

peers::HeardLines heard;

// The callbacks capture nothing, so they write into the file-scope heard log, which SetUp clears
// before every test.
class OutOfDialogNotify : public testing::Test {
  protected:
    VrxCallListener listener{};

    void SetUp() override {
        // The engine's voice kit comes from this factory, here a FakeKit; TearDown swaps in an
        // empty one.
        KitFactory() = [] { return std::unique_ptr<VoiceKit>(new testing_support::FakeKit()); };
        heard.Clear();
        listener.OnUcfStatus = [](void*, int id, int enabled) {
            heard.Add("ucf " + std::to_string(id) + " " + std::to_string(enabled));
        };
        listener.OnVoicemailStatus = [](void*, int id, int waiting, int fresh, int old) {
            heard.Add("voicemail " + std::to_string(id) + " " + std::to_string(waiting) + " " +
                      std::to_string(fresh) + " " + std::to_string(old));
        };
        listener.OnBalanceQueryResult = [](void*, int id, const VrxBalanceEvent* e) {
            heard.Add("balance " + std::to_string(id) + " " + std::to_string(e->balance) + " " +
                      e->currency + " " + e->account);
        };
        listener.OnEngineNotify = [](void*, int id, const char* event, const char* type,
                                     const char* subtype, const char* body) {
            heard.Add("notify " + std::to_string(id) + " " + event + " " + type + "/" + subtype +
                      " [" + body + "]");
        };
        listener.OnCallDetail = [](void*, int code, const void* block) {
            // Other detail codes are ignored.
            if (code != VRX_DETAIL_CALL_DETAIL_RECORD) return;
            const auto* r = static_cast<const VrxCallDetailRecord*>(block);
            heard.Add("cdr " + std::to_string(r->call_id) + " " + r->dialled_number + " " +
                      std::to_string(r->cost) + " " + r->sip_call_id);
        };
        Engine& engine = Engine::Get();
        // The listener is added before Init. The SIP port actually bound is read from the first
        // transport afterwards, so the NOTIFYs can reach it.
        engine.AddListener(&listener);
        int zero = 0;
        engine.SetConfig(VRX_PARAM_SIP_PORT_MIN, &zero, 4);
        ASSERT_EQ(engine.Init(nullptr), 0);
        sip_port = engine.transports().at(0).port;
    }
    void TearDown() override {
        Engine::Get().Terminate();
        Engine::Get().RemoveListener(&listener);
        KitFactory() = [] { return std::unique_ptr<VoiceKit>(); };
    }

    // The engine sent a request (no To tag) to the agent: it is a proxy in use.
    void EngineSentTo(const peers::SipProbe& proxy, const std::string& method,
                      const std::string& user) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(proxy.port());
        inet_pton(AF_INET, proxy.ip().c_str(), &address.sin_addr);
        // The text reads as a request from the engine's own SIP port to user at the probe, with no
        // To tag.
        const std::string target =
            "sip:" + user + "@" + proxy.ip() + ":" + std::to_string(proxy.port());
        const std::string text = method + " " + target +
                                 " SIP/2.0\r\n"
                                 "Via: SIP/2.0/UDP 127.0.0.1:" +
                                 std::to_string(sip_port) +
                                 ";branch=z9hG4bK1\r\n"
                                 "From: <" +
                                 target + ">;tag=1\r\nTo: <" + target +
                                 ">\r\nCall-ID: c1\r\n"
                                 "CSeq: 1 " +
                                 method + "\r\nContent-Length: 0\r\n\r\n";
        Engine& engine = Engine::Get();
        // NoteSent touches engine state, so it runs under the engine's lock, like the other direct
        // accesses in these tests.
        std::lock_guard guard(engine.lock());
        engine.service().NoteSent(address, reinterpret_cast<const std::uint8_t*>(text.data()),
                                  text.size());
    }

    int Notify(peers::SipProbe& from, const std::string& event, const std::string& type,
               const std::string& body, const std::string& user = "1001") {
        peers::SipRequest request;
        request.method = "NOTIFY";
        request.uri = "sip:" + user + "@127.0.0.1:" + std::to_string(sip_port);
        request.from_user = "service";
        request.headers = {{"Event", event}, {"Subscription-State", "active"}};
        request.content_type = type;
        request.body = body;
        const auto answer = from.Send(request, "127.0.0.1", sip_port);
        // 0 stands for no answer at all.
        return answer ? answer->code : 0;
    }

    std::uint16_t sip_port = 0;
};

TEST_F(OutOfDialogNotify, OnlyAProxyInUseIsHeard) {
    peers::SipProbe proxy;
    peers::SipProbe stranger;
    // Only proxy is noted as an address the engine sent to.
    EngineSentTo(proxy, "SUBSCRIBE", "1001");

    // OPTIONS is answered for anyone.
    peers::SipRequest options;
    options.method = "OPTIONS";
    options.uri = "sip:127.0.0.1:" + std::to_string(sip_port);
    // OPTIONS gets 200 even from an address never noted.
    const auto pong = stranger.Send(options, "127.0.0.1", sip_port);
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->code, 200);

    EXPECT_EQ(Notify(stranger, "p-ucf", "application/p-ucf", "UCF-Enabled: true\r\n"), 403);
    // Each accepted NOTIFY is heard with id 0, as no call object owns it, and its body becomes the
    // callback's values.
    EXPECT_EQ(Notify(proxy, "p-ucf", "application/p-ucf", "UCF-Enabled: true\r\n"), 200);
    EXPECT_EQ(Notify(proxy, "message-summary", "application/simple-message-summary",
                     "Messages-Waiting: yes\r\nVoice-Message: 2/8\r\n"),
              200);
    // The x-callid "gone%40h" is heard decoded as "gone@h".
    EXPECT_EQ(Notify(proxy, "x-call-detail", "application/x-simple-call-detail",
                     "X-Account-Status: active;x-account=1001\r\n"
                     "X-Call-Detail-Record: 1232;x-dn=1002;x-cost=7;x-callid=gone%40h\r\n"),
              200);
    // An empty body is refused with 400, and nothing is heard.
    EXPECT_EQ(Notify(proxy, "p-ucf", "application/p-ucf", ""), 400);  // no body
    // A body of a type nobody subscribed to is refused; one of the
    // service's types that reads as nothing it knows reaches the program.
    EXPECT_EQ(Notify(proxy, "dialog", "text/plain", "hi"), 415);
    // Accepted but not understood, so it is heard as a generic notify with its raw body.
    EXPECT_EQ(Notify(proxy, "p-ucf", "application/p-ucf", "UCF-Enabled: maybe"), 200);
    EXPECT_EQ(Notify(stranger, "message-summary", "application/simple-message-summary",
                     "Messages-Waiting: no\r\nVoice-Message: 0/0\r\n"),
              403);

    const std::vector<std::string> expected = {
        "ucf 0 1",
        "voicemail 0 1 2 8",
        "cdr 0 1002 7 gone@h",
        "notify 0 p-ucf application/p-ucf [UCF-Enabled: maybe]",
    };
    // The wait asks for one line more than expected, so the full 300 ms passes and any stray extra
    // line would show up in the comparison.
    EXPECT_EQ(heard.WaitForCount(expected.size() + 1, 300ms), expected);
}

TEST_F(OutOfDialogNotify, RegistrationOfTheSenderOwnsItsNotify) {
    peers::SipProbe registrar;
    // This time the noted request is a REGISTER.
    EngineSentTo(registrar, "REGISTER", "1001");
    int registration = 0;
    {
        Engine& engine = Engine::Get();
        std::lock_guard guard(engine.lock());
        // A registered object for 1001, made under the lock; its id is what the NOTIFY for 1001
        // should carry.
        CallObject* object = engine.calls().Allocate();
        object->kind = VRX_KIND_REGISTRATION;
        object->status = VRX_REGISTERED;
        object->user = "1001";
        registration = object->id();
    }
    EXPECT_EQ(Notify(registrar, "p-ucf", "application/p-ucf", "UCF-Enabled: false\r\n"), 200);
    // Another user at the same registrar: no object of its own.
    EXPECT_EQ(Notify(registrar, "p-ucf", "application/p-ucf", "UCF-Enabled: true\r\n", "1002"),
              200);
    // 1001's NOTIFY carries the registration's id, while 1002 has no object, so its report uses id
    // 0.
    const std::vector<std::string> expected = {"ucf " + std::to_string(registration) + " 0",
                                               "ucf 0 1"};
    EXPECT_EQ(heard.WaitForCount(expected.size(), 2s), expected);
    Engine& engine = Engine::Get();
    std::lock_guard guard(engine.lock());
    // The object is freed by hand, again under the lock.
    engine.calls().Free(*engine.calls().Find(registration));
}

}  // namespace
}  // namespace telvane
