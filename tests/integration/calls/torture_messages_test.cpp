// The torture messages of RFC 4475 (tests/support/rfc4475/, one datagram a
// file) sent to
// the engine's SIP port as a far end would: what each is answered, and
// whether the program is offered a call. After them all the engine still
// registers, refreshes and takes a call.

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "engine_call_fixture.h"
#include "peers/baresip.h"
#include "peers/kamailio.h"
#include "peers/net.h"
#include "peers/shared_list.h"
#include "peers/sip_probe.h"
#include "peers/temp_dir.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;

std::string Message(const std::string& name) {
    return peers::ReadFile(std::filesystem::path(TORTURE_MESSAGES_DIR) / (name + ".sip"));
}

// The value of the first header `long_name` (or `compact`, when given) of a
// message, empty without one.
std::string HeaderOf(const std::string& text, const std::string& long_name,
                     const std::string& compact = "") {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == start || end == std::string::npos) break;
        const std::string line = text.substr(start, end - start);
        start = end + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name != long_name && name != compact) continue;
        const std::size_t value = line.find_first_not_of(" \t", colon + 1);
        return value == std::string::npos ? std::string() : line.substr(value);
    }
    return {};
}

// Where the answers to a message go: the port its Via names, else 5060
// (free in the test's own network namespace).
std::uint16_t AnswerPortOf(const std::string& text) {
    static const std::regex kPort(R"(^\S+\s+[^\s;:]+:(\d+))");
    std::smatch port;
    const std::string via = HeaderOf(text, "via", "v");
    if (std::regex_search(via, port, kPort)) return static_cast<std::uint16_t>(std::stoi(port[1]));
    return 5060;
}

class TortureMessagesTest : public EngineCallTest {
  protected:
    // Read by the listener on the engine's thread: answer the calls offered,
    // else turn them down as busy.
    static inline std::atomic<bool> answer = false;
    // The id of every call offered.
    static inline peers::SharedList<int> offered;

    void BeforeInit() override {
        answer = false;
        offered.Clear();
        listener.OnIncomingCall = [](void*, int id, const VrxIncomingCallEvent*) {
            offered.Add(id);
            EXPECT_EQ(answer ? Engine::Get().Answer(id) : Engine::Get().Reject(id, 486), 0);
        };
        sip_port = peers::FreeUdpPort();
        SetInt(VRX_PARAM_SIP_PORT_MIN, sip_port);
        SetInt(VRX_PARAM_SIP_PORT_MAX, sip_port);
    }

    // The final answer to `text` (found by its Call-ID), or none when the
    // engine answered an OPTIONS sent after it first and still nothing came
    // once the program had heard what it was to hear.
    std::optional<peers::SipMessage> Exchange(peers::SipProbe& far, const std::string& text) {
        const std::string call_id = HeaderOf(text, "call-id", "i");
        const std::string marker = "torture-marker-" + std::to_string(++markers);
        far.SendRaw(text, "127.0.0.1", static_cast<std::uint16_t>(sip_port));
        far.SendRaw("OPTIONS sip:1001@127.0.0.1:" + std::to_string(sip_port) +
                        " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(far.port()) +
                        ";branch=z9hG4bK" + marker + "\r\nMax-Forwards: 70\r\n" +
                        "From: <sip:far@127.0.0.1>;tag=" + marker +
                        "\r\nTo: <sip:1001@127.0.0.1>\r\nCall-ID: " + marker +
                        "\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n",
                    "127.0.0.1", static_cast<std::uint16_t>(sip_port));
        bool marked = false;
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while (std::chrono::steady_clock::now() < deadline) {
            Engine::Get().ProcessEvents();
            const std::optional<peers::ReceivedSip> in = far.Receive(marked ? 100ms : 20ms);
            if (!in) {
                if (marked) return std::nullopt;
                continue;
            }
            if (in->msg.is_request || in->msg.code < 200) continue;
            const std::string answered = in->msg.Header("Call-ID");
            if (answered == marker) {
                marked = true;
            } else if (answered == call_id) {
                return in->msg;
            }
        }
        ADD_FAILURE() << "the OPTIONS sent after it was not answered";
        return std::nullopt;
    }

    // A new engine on the same SIP port, its program having heard nothing.
    void Restart() {
        Engine::Get().Terminate();
        offered.Clear();
        ASSERT_EQ(Engine::Get().Init(nullptr), 0);
    }
    // What remains of 1001's binding at the registrar, in seconds.
    static int BindingSeconds(peers::Kamailio& proxy) {
        static const std::regex kExpires(R"(Expires:\s*(\d+))");
        const std::string binding = proxy.Rpc({"ul.lookup", "location", "s:1001"});
        std::smatch expires;
        return std::regex_search(binding, expires, kExpires) ? std::stoi(expires[1]) : 0;
    }

    int sip_port = 0;
    int markers = 0;
};

struct Row {
    const char* name;
    int code;    // of the final answer; 0 for none
    bool heard;  // the program is offered a call
    const char* header = "";
    const char* value = "";  // that header's value in the answer
};

// Every message of the RFC's section 3 but mpart01 (a binary body the RFC
// gives only in its appendix). A response (unreason, noreason, scalarlg,
// bigcode, bcast) is answered by nothing; a message libre cannot decode
// (longreq and inv2543, whose top Via has no branch, badinv01, ltgtruri,
// lwsruri, lwsstart, trws, badvers, unksm2) never reaches the engine.
const Row kRows[] = {
    // 3.1.1: valid messages.
    {"wsinv", 481, false},
    {"intmeth", 501, false},
    {"esc01", 486, true},
    {"escnull", 501, false},
    {"esc02", 501, false},
    {"lwsdisp", 200, false},
    {"longreq", 0, false},
    {"dblreq", 501, false},
    {"semiuri", 200, false},
    {"transports", 200, false},
    {"unreason", 0, false},
    {"noreason", 0, false},
    // 3.1.2: invalid messages.
    {"badinv01", 0, false},
    {"clerr", 400, false},
    {"ncl", 400, false},
    {"scalar02", 501, false},
    {"scalarlg", 0, false},
    {"quotbal", 486, true},
    {"ltgtruri", 0, false},
    {"lwsruri", 0, false},
    {"lwsstart", 0, false},
    {"trws", 0, false},
    {"escruri", 486, true},
    {"baddate", 486, true},
    {"regbadct", 501, false},
    {"badaspec", 200, false},
    {"baddn", 200, false},
    {"badvers", 0, false},
    {"mismatch01", 400, false},
    {"mismatch02", 400, false},
    {"bigcode", 0, false},
    // 3.2: the transaction layer.
    {"badbranch", 200, false},
    // 3.3: the application layer.
    {"insuf", 400, false},
    {"unkscm", 416, false},
    {"novelsc", 416, false},
    {"unksm2", 0, false},
    {"bext01", 420, false, "Unsupported", "nothingSupportsThis, nothingSupportsThisEither"},
    {"invut", 415, false, "Accept", "application/sdp"},
    {"regaut01", 501, false},
    {"multi01", 400, false},
    {"mcl01", 400, false},
    {"bcast", 0, false},
    {"zeromf", 200, false},
    {"cparam01", 501, false},
    {"cparam02", 501, false},
    {"regescrt", 501, false},
    {"sdp01", 406, false},
    // 3.4: backward compatibility.
    {"inv2543", 0, false},
};

// Each message to an engine of its own (several share a Via branch and
// host, so that one engine would take them for retransmissions of each
// other). Requests RFC 3261 has a user agent refuse never reach the program:
// bad framing, a missing or repeated header, a CSeq of another method (400),
// a Request-URI of a scheme we do not know (416), an extension we do not
// support (420 naming it), a body we cannot read (415 naming what we can), an
// Accept that leaves out our answer (406). What the engine took before it
// still takes; responses nobody asked for, and what libre cannot decode, go
// unanswered.
TEST_F(TortureMessagesTest, EachMessageGetsItsAnswer) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const std::string text = Message(row.name);
        ASSERT_FALSE(text.empty());
        ASSERT_NO_FATAL_FAILURE(Restart());
        std::optional<peers::SipProbe> far;
        ASSERT_NO_THROW(far.emplace("127.0.0.1", AnswerPortOf(text)));
        const std::optional<peers::SipMessage> final_answer = Exchange(*far, text);
        EXPECT_EQ(final_answer ? final_answer->code : 0, row.code)
            << (final_answer ? final_answer->reason : std::string("no answer"));
        EXPECT_EQ(offered.Size(), row.heard ? 1u : 0u);
        if (*row.header && final_answer) {
            EXPECT_EQ(final_answer->Header(row.header), row.value);
        }
    }
}

// The whole set at one engine, and then a registration, its refresh and a
// call taken through the registrar and ended by the far end.
TEST_F(TortureMessagesTest, EngineStillWorksAfterTheWholeSet) {
    for (const Row& row : kRows) {
        const std::string text = Message(row.name);
        peers::SipProbe far("127.0.0.1", AnswerPortOf(text));
        Exchange(far, text);
    }
    EXPECT_TRUE(Pump([] { return LiveCalls() == 0; }, 2s));

    answer = true;
    peers::Kamailio proxy(Accounts());
    const int registration = RegisterAt(proxy.ip(), proxy.port());
    ASSERT_GT(registration, 0);
    EXPECT_EQ(Engine::Get().RegisterRefresh(registration, 3600), 0);
    EXPECT_TRUE(Pump([&] { return BindingSeconds(proxy) > 60; }, 5s));

    peers::Baresip caller(FarEnd(proxy, "manual"));
    const std::size_t before = offered.Size();
    caller.Dial("sip:1001@" + proxy.hostport());
    ASSERT_TRUE(Pump([&] { return offered.Size() > before; }, 5s)) << caller.Log();
    const int id = offered.Items().back();
    ASSERT_TRUE(caller.WaitEvent("CALL_ESTABLISHED", 5s)) << caller.Log();
    EXPECT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_CONNECTED); }, 2s));
    caller.Hangup();
    EXPECT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 5s));
}

}  // namespace
}  // namespace telvane
