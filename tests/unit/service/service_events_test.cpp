/*
 * Tests the path from a parsed NOTIFY to the application. ParseNotify's outcome goes through
 * QueueOutcome into the EventQueue and reaches the VrxCallListener callbacks only when
 * ProcessEvents runs. It also tests ReadRate, which queues rate info from a rate header at most
 * once per call. Heard turns each callback into a text line in HeardLines, so each test compares
 * the full ordered list. SetUp opens the queue with a no-op wake function before registering the
 * listener.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/call_object.h"
#include "events/event_queue.h"
#include "peers/heard_lines.h"
#include "service/notify_parser.h"
#include "service/service_events.h"

namespace telvane {
namespace {

// Leaves taken-call bookkeeping untouched; these tests queue no incoming calls.
struct NoHooks : IncomingCallHooks {
    void ClearTaken(int) override {}
    void RejectIfUntaken(int) override {}
};

// Shows a null string as "(null)", so a missing field is visible in the line instead of being
// dereferenced.
std::string Text(const char* text) {
    return text ? text : "(null)";
}

// Records what the listener heard, as text, while the record's strings are
// still valid.
struct Heard {
    peers::HeardLines lines;
    VrxCallListener listener{};

    Heard() {
        listener.context = this;
        listener.OnBalanceQueryResult = [](void* c, int id, const VrxBalanceEvent* e) {
            static_cast<Heard*>(c)->lines.Add(
                "balance " + std::to_string(id) + " " + std::to_string(e->balance) + " " +
                Text(e->currency) + " " + Text(e->display_mask) + " " + Text(e->account) + " " +
                Text(e->account_status) + " " + Text(e->caller_id) + " " + Text(e->caller_name));
        };
        listener.OnRateInfo = [](void* c, int id, const VrxRateInfoEvent* e) {
            static_cast<Heard*>(c)->lines.Add(
                "rate " + std::to_string(id) + " " + std::to_string(e->balance) + " " +
                std::to_string(e->time_left) + " " + Text(e->plan) + " " + Text(e->currency) + " " +
                std::to_string(e->initial_interval) + " " + std::to_string(e->initial_rate) + " " +
                std::to_string(e->increment_interval) + " " + std::to_string(e->increment_rate) +
                " " + Text(e->display_mask) + " " + std::to_string(e->e164_country_code) + " " +
                Text(e->country));
        };
        listener.OnVoicemailStatus = [](void* c, int id, int waiting, int fresh, int old) {
            static_cast<Heard*>(c)->lines.Add("voicemail " + std::to_string(id) + " " +
                                              std::to_string(waiting) + " " +
                                              std::to_string(fresh) + " " + std::to_string(old));
        };
        listener.OnUcfStatus = [](void* c, int id, int enabled) {
            static_cast<Heard*>(c)->lines.Add("ucf " + std::to_string(id) + " " +
                                              std::to_string(enabled));
        };
        listener.OnEngineNotify = [](void* c, int id, const char* event, const char* type,
                                     const char* subtype, const char* contents) {
            static_cast<Heard*>(c)->lines.Add("notify " + std::to_string(id) + " " + Text(event) +
                                              " " + Text(type) + "/" + Text(subtype) + " [" +
                                              Text(contents) + "]");
        };
        // Only call detail record blocks are rendered; any other detail code adds no line.
        listener.OnCallDetail = [](void* c, int code, const void* block) {
            if (code != VRX_DETAIL_CALL_DETAIL_RECORD) return;
            const auto* r = static_cast<const VrxCallDetailRecord*>(block);
            static_cast<Heard*>(c)->lines.Add(
                "cdr " + std::to_string(r->call_id) + " " + Text(r->status) + " " +
                Text(r->account) + " " + std::to_string(r->balance) + " " +
                Text(r->dialled_number) + " " + std::to_string(r->cost) + " " +
                std::to_string(r->duration) + " " + Text(r->cdr_id) + " " + Text(r->sip_call_id) +
                " " + Text(r->currency) + " " + Text(r->date) + " " + Text(r->display_mask) + " " +
                Text(r->country) + " " + std::to_string(r->iso_country_code));
        };
    }
};

// Only "c1@h" is a recent call, mapped to 0x201, which appears as 513 in the cdr line.
struct NoCalls : service::NotifyContext {
    bool HasTransferPartner(int) const override { return false; }
    int FindRecentCall(const std::string& call_id) const override {
        return call_id == "c1@h" ? 0x201 : 0;
    }
};

class ServiceEventsTest : public testing::Test {
  protected:
    void SetUp() override {
        queue.Open(&Notify);
        // The listener is added after Open and before any Parse, so it hears every queued event.
        ASSERT_EQ(queue.AddListener(&heard.listener), VRX_SUCCESS);
    }
    static void Notify() {}

    void Parse(int id, const char* event, const char* type, const char* subtype,
               const std::string& body) {
        // has_body is false for an empty string, so the empty p-ucf body below is rejected.
        service::NotifyMessage message{event, type, subtype, body, !body.empty()};
        service::QueueOutcome(queue, service::ParseNotify(id, message, context));
    }

    EngineLock lock;
    NoHooks hooks;
    EventQueue queue{lock, hooks};
    Heard heard;
    NoCalls context;
};

// Ids print in decimal: 0x101 to 0x104 are 257 to 260, and the cdr line's 513 is the call that
// NoCalls found. The credit plan falls back to a plain notify with its raw body. The order of the
// lines matches the order of the Parse calls.
TEST_F(ServiceEventsTest, EachNotifyBecomesItsEvent) {
    Parse(0x101, "x-account-summary", "application", "x-simple-account-summary",
          "X-Account-Status: active;x-account=1001;x-caller-name=Demo%20User;x-caller-id=155\r\n"
          "X-Account-Plan: 1234;x-type=cash;x-currency=USD;x-displaymask=%23%2C%23%230.00\r\n");
    Parse(0x102, "message-summary", "application", "simple-message-summary",
          "Messages-Waiting: yes\r\nVoice-Message: 2/8\r\n");
    Parse(0x103, "p-ucf", "application", "p-ucf", "UCF-Enabled: false\r\n");
    Parse(0, "x-call-detail", "application", "x-simple-call-detail",
          "X-Account-Status: active;x-account=1001\r\n"
          "X-Call-Detail-Record: 1232;x-dn=1002;x-cost=2;x-duration=1;x-cdrid=cdr1;x-callid=c1@h;"
          "x-currency=USD;x-date=d;x-display-mask=m;x-country=US;x-isocode=840\r\n");
    Parse(0x104, "x-account-summary", "application", "x-simple-account-summary",
          "X-Account-Plan: 10;x-type=credit\r\n");
    // Nothing queued for these two.
    Parse(0x105, "x-call-detail", "application", "x-simple-call-detail", "bad\r\n");
    Parse(0x106, "p-ucf", "application", "p-ucf", "");

    ASSERT_EQ(queue.ProcessEvents(), VRX_SUCCESS);
    const std::vector<std::string> expected = {
        "balance 257 1234 USD #,##0.00 1001 active 155 Demo User",
        "voicemail 258 1 2 8",
        "ucf 259 0",
        "cdr 513 active 1001 1232 1002 2 1 cdr1 c1@h USD d m US 840",
        "notify 260 x-account-summary application/x-simple-account-summary "
        "[X-Account-Plan: 10;x-type=credit\r\n]",
    };
    EXPECT_EQ(heard.lines.Lines(), expected);
}

// Builds an in-use call whose slot and reuse counter give the id reported in the rate line.
TEST_F(ServiceEventsTest, RateIsReportedOncePerCall) {
    CallObject call;
    call.in_use = true;
    call.slot = 2;
    call.reuse_counter = 1;
    // A header without x-timeleft reports nothing and leaves the call open.
    EXPECT_FALSE(service::ReadRate(queue, call, "100;x-plan=A"));
    EXPECT_FALSE(service::ReadRate(queue, call, std::nullopt));
    EXPECT_FALSE(call.rate_reported);
    // The 180's header counts; the 200's is ignored.
    EXPECT_TRUE(service::ReadRate(
        queue, call,
        "1234;x-timeleft=MAX;x-plan=Standard;x-currency=USD;x-init-interval=60;x-init-rate=0.05;"
        "x-incr-interval=6;x-incr-rate=0.01;x-display-mask=%23;x-e164code=1;x-country=United%"
        "20States"));
    // Once rate_reported is set, any further header returns false and queues nothing, even a valid
    // one.
    EXPECT_FALSE(service::ReadRate(queue, call, "99;x-timeleft=5"));
    EXPECT_TRUE(call.rate_reported);

    ASSERT_EQ(queue.ProcessEvents(), VRX_SUCCESS);
    // std::to_string prints the rates with six decimals, and the display mask and country appear
    // decoded.
    const std::vector<std::string> expected = {
        "rate 259 1234 -1 Standard USD 60 0.050000 6 0.010000 # 1 United States",
    };
    EXPECT_EQ(heard.lines.Lines(), expected);
}

}  // namespace
}  // namespace telvane
