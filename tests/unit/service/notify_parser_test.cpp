/*
 * Tests ParseNotify, which turns a NOTIFY's event, content type, subtype and body into a
 * NotifyOutcome whose kind picks a balance record, call detail, message summary, service flag,
 * transfer progress, a plain engine notify, or an ignored or rejected message. FakeEngine answers
 * the two NotifyContext lookups: whether an id has a transfer partner, and which call a SIP
 * Call-ID belongs to. Each case goes through Make and Notify::Parse, which hand the parser an
 * unterminated view of an exactly sized copy of the body. The tests check which bodies fill a
 * ServiceRecord and which fall back to kEngineNotify carrying the raw message.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "service/notify_parser.h"

namespace telvane::service {
namespace {

using Kind = NotifyOutcome::Kind;

// Only the id equal to transfer_id has a transfer partner, and the default of -1 gives none.
// FindRecentCall returns 0 for an unknown Call-ID, which the call detail tests expect to mean "no
// call".
struct FakeEngine : NotifyContext {
    std::map<std::string, int> recent;  // Call-ID -> call id
    int transfer_id = -1;
    bool HasTransferPartner(int id) const override { return id == transfer_id; }
    int FindRecentCall(const std::string& call_id) const override {
        const auto found = recent.find(call_id);
        return found == recent.end() ? 0 : found->second;
    }
};

// The body is copied into a buffer of exactly its length, so a reader that
// looked for a terminating zero would run past it (and ASan would say so).
struct Notify {
    std::string event, type, subtype;
    std::vector<char> body;
    // has_body follows whether the body is empty, so Make with "" yields has_body false, and
    // GeneralRules expects that to be rejected.
    NotifyOutcome Parse(int id, const NotifyContext& context) const {
        NotifyMessage message;
        message.event = event;
        message.type = type;
        message.subtype = subtype;
        // The view covers exactly the vector's bytes; for an empty body it has size 0.
        message.body = std::string_view(body.data(), body.size());
        message.has_body = !body.empty();
        return ParseNotify(id, message, context);
    }
};

// The body string is copied without its terminating zero, so Parse sees only its characters.
Notify Make(std::string event, std::string type, std::string subtype, const std::string& body) {
    return {std::move(event), std::move(type), std::move(subtype),
            std::vector<char>(body.begin(), body.end())};
}

// Two header lines, each a first value followed by ;-separated parameters. The Plan line's first
// value is the balance, and x-type=cash is what makes it a balance.
const char kSummary[] =
    "X-Account-Status: active;x-account=1001;x-caller-name=Demo%20User;x-caller-id=15551230001\r\n"
    "X-Account-Plan: 1234;x-type=cash;x-currency=USD;x-displaymask=%23%2C%23%230.00\r\n";

// The id given to Parse (7) lands in kId. The percent-encoded caller name and display mask come
// out decoded, as the expected texts show.
TEST(ParseNotify, AccountSummaryGivesTheBalanceRecord) {
    FakeEngine engine;
    const auto out = Make("x-account-summary", "application", "x-simple-account-summary", kSummary)
                         .Parse(7, engine);
    ASSERT_EQ(out.kind, Kind::kBalance);
    const ServiceRecord& r = out.record;
    EXPECT_EQ(r[balance_word::kId].number, 7);
    EXPECT_EQ(r[balance_word::kBalance].number, 1234);
    EXPECT_EQ(r[balance_word::kCurrency].text, "USD");
    EXPECT_EQ(r[balance_word::kDisplayMask].text, "#,##0.00");
    EXPECT_EQ(r[balance_word::kAccount].text, "1001");
    EXPECT_EQ(r[balance_word::kStatus].text, "active");
    EXPECT_EQ(r[balance_word::kCallerId].text, "15551230001");
    EXPECT_EQ(r[balance_word::kCallerName].text, "Demo User");
}

// Every case here falls back to kEngineNotify with id, event, type, subtype and body unchanged.
// The cases are a non-cash plan, no plan, a non-numeric balance, and a plan line that comes after
// an empty line or after a line without a colon, where it is not read.
TEST(ParseNotify, AccountSummariesThatAreNoBalance) {
    FakeEngine engine;
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"non-cash plan",
         "X-Account-Status: active;x-account=1\r\n"
         "X-Account-Plan: 1234;x-type=postpaid;x-currency=USD\r\n"},
        {"no plan line", "X-Account-Status: active;x-account=1\r\n"},
        {"balance not a number", "X-Account-Plan: none;x-type=cash\r\n"},
        {"plan after an empty line",
         "X-Account-Status: active\r\n\r\nX-Account-Plan: 5;x-type=cash\r\n"},
        {"plan after a line without colon", "garbage\r\nX-Account-Plan: 5;x-type=cash\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out =
            Make("x-account-summary", "application", "x-simple-account-summary", c.body)
                .Parse(3, engine);
        ASSERT_EQ(out.kind, Kind::kEngineNotify);
        EXPECT_EQ(out.id, 3);
        EXPECT_EQ(out.event, "x-account-summary");
        EXPECT_EQ(out.type, "application");
        EXPECT_EQ(out.subtype, "x-simple-account-summary");
        // Compared with the whole input, so the fallback neither trims nor decodes the body.
        EXPECT_EQ(out.body, c.body);  // the raw body
    }
}

// The plan line has no trailing CRLF and is still read. Missing status parameters leave empty
// texts rather than failing the parse.
TEST(ParseNotify, BalanceWithMissingStatusFieldsHasEmptyTexts) {
    FakeEngine engine;
    const auto out = Make("x-account-summary", "application", "x-simple-account-summary",
                          "X-Account-Plan: 0;x-type=cash")
                         .Parse(1, engine);
    ASSERT_EQ(out.kind, Kind::kBalance);
    EXPECT_EQ(out.record[balance_word::kBalance].number, 0);
    EXPECT_EQ(out.record[balance_word::kCurrency].text, "");
    EXPECT_EQ(out.record[balance_word::kAccount].text, "");
}

// numbers holds {waiting, first count, second count}. "yes" gives waiting 1, and any other word
// gives 0 without failing. A missing Messages-Waiting or Voice-Message line, or a count without a
// slash, falls back; the parenthesised pair after 0/3 is not read. For p-ucf the last UCF-Enabled
// line wins, an unreadable value anywhere falls back, and the event must match the subtype.
TEST(ParseNotify, MessageSummaryAndServiceFlag) {
    FakeEngine engine;
    const struct {
        const char* event;
        const char* subtype;
        const char* body;
        Kind kind;
        std::array<std::int32_t, 3> numbers;
    } cases[] = {
        {"message-summary",
         "simple-message-summary",
         "Messages-Waiting: yes\r\nVoice-Message: 2/8\r\n",
         Kind::kMessageSummary,
         {1, 2, 8}},
        {"message-summary",
         "simple-message-summary",
         "Messages-Waiting: no\r\nMessage-Account: sip:1@x\r\nVoice-Message: 0/3 (0/1)\r\n",
         Kind::kMessageSummary,
         {0, 0, 3}},
        {"message-summary",
         "simple-message-summary",
         "Messages-Waiting: maybe\r\nVoice-Message: 2/8\r\n",
         Kind::kMessageSummary,
         {0, 2, 8}},
        {"message-summary",
         "simple-message-summary",
         "Messages-Waiting: yes\r\n",
         Kind::kEngineNotify,
         {}},
        {"message-summary",
         "simple-message-summary",
         "Voice-Message: 2/8\r\n",
         Kind::kEngineNotify,
         {}},
        {"message-summary",
         "simple-message-summary",
         "Messages-Waiting: yes\r\nVoice-Message: 2\r\n",
         Kind::kEngineNotify,
         {}},
        {"p-ucf", "p-ucf", "UCF-Enabled: true\r\n", Kind::kServiceFlag, {1, 0, 0}},
        {"p-ucf",
         "p-ucf",
         "UCF-Enabled: true\r\nUCF-Enabled: false\r\n",
         Kind::kServiceFlag,
         {0, 0, 0}},
        {"p-ucf", "p-ucf", "UCF-Enabled: false\r\nUCF-Enabled: maybe\r\n", Kind::kEngineNotify, {}},
        {"p-ucf", "p-ucf", "Other: true\r\n", Kind::kEngineNotify, {}},
        {"message-summary", "p-ucf", "UCF-Enabled: true\r\n", Kind::kEngineNotify, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto out = Make(c.event, "application", c.subtype, c.body).Parse(9, engine);
        EXPECT_EQ(out.kind, c.kind);
        EXPECT_EQ(out.id, 9);
        // numbers is only meaningful for the parsed kinds, so fallbacks skip that check.
        if (c.kind != Kind::kEngineNotify) {
            EXPECT_EQ(out.numbers, c.numbers);
        }
    }
}

TEST(ParseNotify, CallDetailFindsTheCallByItsCallId) {
    FakeEngine engine;
    engine.recent["abc@127.0.0.1"] = 0x305;
    const std::string record =
        "X-Account-Status: active;x-account=1001\r\n"
        "X-Call-Detail-Record: 1232;x-dn=1002;x-cost=2;x-duration=1;x-cdrid=cdr1;"
        "x-callid=abc%40127.0.0.1;x-currency=USD;x-date=2026-01-01%2012%3A00%3A00;"
        "x-display-mask=%23%2C%23%230.00;x-country=United%20States;x-isocode=840\r\n";
    const auto out =
        Make("x-call-detail", "application", "x-simple-call-detail", record).Parse(0, engine);
    ASSERT_EQ(out.kind, Kind::kCallDetail);
    const ServiceRecord& r = out.record;
    EXPECT_EQ(r[detail_word::kCallId].number, 0x305);
    EXPECT_EQ(r[detail_word::kStatus].text, "active");
    EXPECT_EQ(r[detail_word::kAccount].text, "1001");
    EXPECT_EQ(r[detail_word::kBalance].number, 1232);
    EXPECT_EQ(r[detail_word::kDialled].text, "1002");
    EXPECT_EQ(r[detail_word::kCost].number, 2);
    EXPECT_EQ(r[detail_word::kDuration].number, 1);
    EXPECT_EQ(r[detail_word::kCdrId].text, "cdr1");
    EXPECT_EQ(r[detail_word::kSipCallId].text, "abc@127.0.0.1");
    EXPECT_EQ(r[detail_word::kCurrency].text, "USD");
    EXPECT_EQ(r[detail_word::kDate].text, "2026-01-01 12:00:00");
    EXPECT_EQ(r[detail_word::kDisplayMask].text, "#,##0.00");
    EXPECT_EQ(r[detail_word::kCountry].text, "United States");
    EXPECT_EQ(r[detail_word::kIsoCode].number, 840);

    // A Call-ID no longer among the recent calls (older than the last 8).
    engine.recent.clear();
    // With the map cleared, the lookup returns 0. The outcome is still a call detail, with kCallId
    // 0 and the Call-ID text kept.
    const auto old =
        Make("x-call-detail", "application", "x-simple-call-detail", record).Parse(0, engine);
    ASSERT_EQ(old.kind, Kind::kCallDetail);
    EXPECT_EQ(old.record[detail_word::kCallId].number, 0);
    EXPECT_EQ(old.record[detail_word::kSipCallId].text, "abc@127.0.0.1");
}

// Unlike an account summary, a call detail with a colon-less line before its record line is
// ignored outright rather than passed on as a plain notify.
TEST(ParseNotify, CallDetailThatCannotBeRead) {
    FakeEngine engine;
    const auto broken = Make("x-call-detail", "application", "x-simple-call-detail",
                             "X-Account-Status: active\r\nno colon here\r\n"
                             "X-Call-Detail-Record: 1;x-dn=2\r\n")
                            .Parse(0, engine);
    EXPECT_EQ(broken.kind, Kind::kIgnored);
    // Without a record line it is still a call detail, of no call.
    const auto bare = Make("x-call-detail", "application", "x-simple-call-detail",
                           "X-Account-Status: active;x-account=1\r\n")
                          .Parse(0, engine);
    // Without a record line, the status fields are still read, and the balance and call stay 0 and
    // the dialled number stays empty.
    ASSERT_EQ(bare.kind, Kind::kCallDetail);
    EXPECT_EQ(bare.record[detail_word::kCallId].number, 0);
    EXPECT_EQ(bare.record[detail_word::kStatus].text, "active");
    EXPECT_EQ(bare.record[detail_word::kAccount].text, "1");
    EXPECT_EQ(bare.record[detail_word::kBalance].number, 0);
    EXPECT_EQ(bare.record[detail_word::kDialled].text, "");
}

// Rules that hold for every event: an empty body is rejected, an unknown event or content type
// passes through unchanged (even when all three are empty), and the body text is limited.
TEST(ParseNotify, GeneralRules) {
    FakeEngine engine;
    // No body: rejected, whatever the event.
    EXPECT_EQ(
        Make("message-summary", "application", "simple-message-summary", "").Parse(1, engine).kind,
        Kind::kRejected);
    // Any other body reaches the program as it came.
    const auto other = Make("dialog", "application", "dialog-info+xml", "<xml/>").Parse(0, engine);
    EXPECT_EQ(other.kind, Kind::kEngineNotify);
    EXPECT_EQ(other.event, "dialog");
    EXPECT_EQ(other.subtype, "dialog-info+xml");
    EXPECT_EQ(other.body, "<xml/>");
    const auto text = Make("", "", "", "hello").Parse(0, engine);
    EXPECT_EQ(text.kind, Kind::kEngineNotify);
    EXPECT_EQ(text.type, "");
    // An over-long body is cut at the record's limit.
    const auto large = Make("x", "text", "plain", std::string(100000, 'b')).Parse(0, engine);
    // A 100000-byte body is cut to exactly kMaxBodyText bytes.
    EXPECT_EQ(large.body.size(), kMaxBodyText);
}

// transfer_id and the Parse id are both 4, so the partner exists. A transfer needs event refer,
// type message and a body starting with the "SIP/2.0" status line's three-digit code, with or
// without a CRLF. A request line, a two-digit code, another type or another event is rejected,
// with sipfrag_code 0.
TEST(ParseNotify, TransferProgress) {
    FakeEngine engine;
    engine.transfer_id = 4;
    const struct {
        const char* event;
        const char* type;
        const char* body;
        Kind kind;
        int code;
    } cases[] = {
        {"refer", "message", "SIP/2.0 200 OK\r\n", Kind::kTransfer, 200},
        {"refer", "message", "SIP/2.0 100 Trying", Kind::kTransfer, 100},
        {"refer", "message", "SIP/2.0 486 Busy Here\r\n", Kind::kTransfer, 486},
        {"refer", "message", "INVITE sip:a@b SIP/2.0\r\n", Kind::kRejected, 0},
        {"refer", "message", "SIP/2.0 20", Kind::kRejected, 0},
        {"refer", "application", "SIP/2.0 200 OK\r\n", Kind::kRejected, 0},
        {"x-call-detail", "message", "SIP/2.0 200 OK\r\n", Kind::kRejected, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto out = Make(c.event, c.type, "sipfrag", c.body).Parse(4, engine);
        EXPECT_EQ(out.kind, c.kind);
        EXPECT_EQ(out.sipfrag_code, c.code);
    }
}

// EventPackage trims surrounding spaces and drops everything from the first ';' on; an empty
// header gives an empty package.
TEST(ParseNotify, EventPackageDropsParameters) {
    EXPECT_EQ(EventPackage("x-account-summary;id=3"), "x-account-summary");
    EXPECT_EQ(EventPackage("  refer ; id=9"), "refer");
    EXPECT_EQ(EventPackage(""), "");
}

}  // namespace
}  // namespace telvane::service
