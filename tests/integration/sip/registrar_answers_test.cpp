// A registrar played by hand that answers oddly: failures that ask to come
// back at once, and successes that grant no time or grant it only in the
// Contact of our binding.

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "engine_harness.h"
#include "peers/sip_probe.h"

namespace siptest {
namespace {

int RegisterAt(EngineUnderTest& engine, const peers::SipProbe& registrar) {
    return ENGINE_CALL(engine.api(), 87, registrar.ip().c_str(), static_cast<int>(registrar.port()),
                       "1001", static_cast<const char*>(nullptr), 60,
                       static_cast<const char*>(nullptr), static_cast<const char* const*>(nullptr),
                       static_cast<const char*>(nullptr), static_cast<const char*>(nullptr), 0);
}

class RetryAtOnce : public testing::TestWithParam<int> {};

// Every REGISTER is refused with "Retry-After: 0": the engine tells the
// program at the first refusal, comes back a few times, never sooner than a
// second, and then gives up as a registration whose proxy is spent.
TEST_P(RetryAtOnce, RetriesAreSpacedBoundedAndReported) {
    const int code = GetParam();
    EngineUnderTest engine;
    peers::SipProbe registrar;
    const int id = RegisterAt(engine, registrar);
    ASSERT_GT(id, 0);
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    std::set<std::string> call_ids;
    const auto give_up = std::chrono::steady_clock::now() + 8s;
    while (std::chrono::steady_clock::now() < give_up && arrivals.size() < 50) {
        auto request = registrar.NextRequest(200ms, 0);
        if (!request) {
            if (ENGINE_CALL(engine.api(), 53, id) < 0) break;  // the object ended
            continue;
        }
        arrivals.push_back(std::chrono::steady_clock::now());
        call_ids.insert(request->msg.Header("Call-ID"));
        registrar.Answer(*request, code, "", {.headers = {{"Retry-After", "0"}}});
    }
    ASSERT_EQ(arrivals.size(), 4u) << "the first REGISTER and three retries";
    EXPECT_EQ(call_ids.size(), 1u);
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        EXPECT_GE(arrivals[i] - arrivals[i - 1], 900ms) << "retry " << i;
    }
    ASSERT_TRUE(engine.WaitStatus(id, VRX_CALL_STAT_ENDED, 3s));
    const auto events = engine.Events(id);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].status, VRX_UNREGISTERED);
    EXPECT_EQ(events[0].code, code);
    EXPECT_EQ(events[1].code, code);
}

INSTANTIATE_TEST_SUITE_P(Codes, RetryAtOnce, testing::Values(503, 403));

struct GrantCase {
    const char* name;
    const char* expires_header;  // none when empty
    const char* our_contact_params;
    bool registered;
    bool refreshed_soon;  // within two and a half seconds
};

class GrantedTime : public testing::TestWithParam<GrantCase> {};

// The time our binding got is its Contact's expires parameter, else the
// Expires header; none at all is no registration, and never a loop.
TEST_P(GrantedTime, IsReadFromOurContactFirst) {
    const GrantCase& c = GetParam();
    EngineUnderTest engine;
    peers::SipProbe registrar;
    const int id = RegisterAt(engine, registrar);
    auto first = registrar.NextRequest(3s, 0);
    ASSERT_TRUE(first);
    const std::string ours = peers::HeaderValueHead(first->msg.Header("Contact"));
    peers::AnswerParts parts;
    // Another binding of the same user, listed first, with its own time.
    parts.headers.emplace_back(
        "Contact", "<sip:1001@10.9.9.9:5062>;expires=1, " + ours + c.our_contact_params);
    if (*c.expires_header) parts.headers.emplace_back("Expires", c.expires_header);
    registrar.Answer(*first, 200, "", parts);

    const auto sent = std::chrono::steady_clock::now();
    auto again = registrar.NextRequest(2500ms, 200);
    EXPECT_EQ(again.has_value(), c.refreshed_soon);
    if (again) {
        EXPECT_GE(std::chrono::steady_clock::now() - sent, 1500ms);
    }
    if (c.registered) {
        EXPECT_TRUE(engine.WaitStatus(id, VRX_REGISTERED, 1s));
    } else {
        ASSERT_TRUE(engine.WaitStatus(id, VRX_CALL_STAT_ENDED, 1s));
        const auto events = engine.Events(id);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].status, VRX_UNREGISTERED);
        EXPECT_EQ(events[0].code, 200);
    }
    ENGINE_CALL(engine.api(), 11, id);
    registrar.NextRequest(500ms, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GrantedTime,
    testing::Values(GrantCase{"ExpiresHeaderZero", "0", "", false, false},
                    GrantCase{"OurContactZero", "60", ";expires=0", false, false},
                    GrantCase{"OurContactBeforeHeader", "60", ";expires=2", true, true},
                    GrantCase{"OurContactWithoutHeader", "", ";expires=2", true, true},
                    GrantCase{"HeaderWhenOurContactSaysNothing", "2", "", true, true}),
    [](const testing::TestParamInfo<GrantCase>& info) { return info.param.name; });

}  // namespace
}  // namespace siptest
