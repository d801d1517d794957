// A registrar played by hand that answers oddly: failures that ask to come
// back at once, and successes that grant no time or grant it only in the
// Contact of our binding.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <vector>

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

struct RetryCase {
    const char* name;
    int code;
    const char* retry_after;
    std::chrono::milliseconds spacing;  // at least, between two REGISTERs
};

class RetryAtOnce : public testing::TestWithParam<RetryCase> {};

// Every REGISTER is refused with a Retry-After: the engine tells the
// program at the first refusal, comes back a few times, after the seconds
// the value starts with and never sooner than a second, and then gives up
// as a registration whose proxy is spent.
TEST_P(RetryAtOnce, RetriesAreSpacedBoundedAndReported) {
    const RetryCase& c = GetParam();
    EngineUnderTest engine;
    peers::SipProbe registrar;
    const int id = RegisterAt(engine, registrar);
    ASSERT_GT(id, 0);
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    std::set<std::string> call_ids;
    const auto give_up = std::chrono::steady_clock::now() + 4 * c.spacing + 5s;
    while (std::chrono::steady_clock::now() < give_up && arrivals.size() < 50) {
        auto request = registrar.NextRequest(200ms, 0);
        if (!request) {
            if (ENGINE_CALL(engine.api(), 53, id) < 0) break;  // the object ended
            continue;
        }
        arrivals.push_back(std::chrono::steady_clock::now());
        call_ids.insert(request->msg.Header("Call-ID"));
        registrar.Answer(*request, c.code, "", {.headers = {{"Retry-After", c.retry_after}}});
    }
    ASSERT_EQ(arrivals.size(), 4u) << "the first REGISTER and three retries";
    EXPECT_EQ(call_ids.size(), 1u);
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        EXPECT_GE(arrivals[i] - arrivals[i - 1], c.spacing) << "retry " << i;
    }
    ASSERT_TRUE(engine.WaitStatus(id, VRX_CALL_STAT_ENDED, 3s));
    const auto events = engine.Events(id);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].status, VRX_UNREGISTERED);
    EXPECT_EQ(events[0].code, c.code);
    EXPECT_EQ(events[1].code, c.code);
}

INSTANTIATE_TEST_SUITE_P(Codes, RetryAtOnce,
                         testing::Values(RetryCase{"At503", 503, "0", 900ms},
                                         RetryCase{"At403", 403, "0", 900ms},
                                         RetryCase{"WithComment", 503, "2 (maintenance)", 1900ms},
                                         RetryCase{"WithDuration", 503, "2;duration=60", 1900ms}),
                         [](const testing::TestParamInfo<RetryCase>& info) {
                             return info.param.name;
                         });

struct GrantCase {
    const char* name;
    const char* expires_header;  // none when empty
    const char* our_contact_params;
    bool registered;
    bool refreshed_soon;  // within two and a half seconds
};

class GrantedTime : public testing::TestWithParam<GrantCase> {};

// The time our binding got is its Contact's expires parameter, else the
// Expires header, else the time asked for; a value that is not a number is
// passed over. None at all is no registration, and never a loop.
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
                    GrantCase{"HeaderWhenOurContactSaysNothing", "2", "", true, true},
                    GrantCase{"HeaderWhenOurContactIsNotANumber", "2", ";expires=abc", true, true},
                    GrantCase{"AskedWhenTheHeaderIsNotANumber", "abc", "", true, false},
                    GrantCase{"BeyondThirtyTwoBitsIsTheMost", "", ";expires=4294967296", true,
                              false}),
    [](const testing::TestParamInfo<GrantCase>& info) { return info.param.name; });

struct RefusedRefreshCase {
    const char* name;
    // The refresh comes by itself at nine tenths of it; beyond ten seconds
    // the program asks for it at once.
    int granted_seconds;
    const char* retry_after;
    int refusals;  // of the refresh and its retries; then the registrar grants it again
    std::vector<int> statuses;
};

class RefusedRefresh : public testing::TestWithParam<RefusedRefreshCase> {};

// A registrar that refuses a refresh with a Retry-After still keeps the
// binding it granted: the program hears nothing of it unless the binding
// runs out before a retry is granted (a retry asked for within a second of
// its end is given a second), or the retries run out.
TEST_P(RefusedRefresh, IsToldOnlyWhenTheBindingOrTheRetriesRunOut) {
    const RefusedRefreshCase& c = GetParam();
    constexpr int kMostRefusals = 4;  // the refresh and three retries
    using Clock = std::chrono::steady_clock;
    EngineUnderTest engine;
    peers::SipProbe registrar;
    const int id = RegisterAt(engine, registrar);
    auto first = registrar.NextRequest(3s, 0);
    ASSERT_TRUE(first);
    const auto granted = std::chrono::seconds(c.granted_seconds);
    const Clock::time_point granted_at = Clock::now();
    registrar.Answer(*first, 200, "",
                     {.headers = {{"Expires", std::to_string(c.granted_seconds)}}});
    ASSERT_TRUE(engine.WaitStatus(id, VRX_REGISTERED, 2s));
    if (granted > 10s) ENGINE_CALL(engine.api(), 59, id, -1);  // a refresh now

    // The first time the program heard 12, watched while the registrar waits.
    std::optional<Clock::time_point> told;
    const auto next_register = [&](std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if (!told && engine.Events(id).back().status == VRX_UNREGISTERED) told = Clock::now();
            if (auto request = registrar.NextRequest(10ms, 0)) return request;
        }
        return std::optional<peers::ReceivedSip>();
    };
    Clock::time_point last_refused{};
    for (int i = 0; i < c.refusals; ++i) {
        auto request = next_register(granted + 5s);
        ASSERT_TRUE(request) << "REGISTER " << i + 1;
        last_refused = Clock::now();
        registrar.Answer(*request, 503, "", {.headers = {{"Retry-After", c.retry_after}}});
    }
    if (c.refusals < kMostRefusals) {
        auto retry = next_register(5s);
        ASSERT_TRUE(retry);
        registrar.Answer(*retry, 200, "", {.headers = {{"Expires", "60"}}});
    }
    ASSERT_TRUE(PumpUntil(
        engine, [&] { return engine.Statuses(id) == c.statuses; }, 3s))
        << "statuses " << testing::PrintToString(engine.Statuses(id));
    for (const StatusEvent& event : engine.Events(id)) {
        if (event.status != VRX_REGISTERED) {
            EXPECT_EQ(event.code, 503);
        }
    }
    if (told) {
        const Clock::time_point not_before =
            c.refusals < kMostRefusals ? granted_at + granted : last_refused;
        // libre counts whole milliseconds.
        EXPECT_GE(*told, not_before - 20ms)
            << "told " << std::chrono::duration<double>(*told - granted_at).count()
            << " s after the grant";
    }
    if (c.statuses.back() == VRX_REGISTERED) {
        ENGINE_CALL(engine.api(), 11, id);
        registrar.NextRequest(2s, 200);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedRefresh,
    testing::Values(
        RefusedRefreshCase{"RetriedWithinTheBinding", 60, "1", 1, {VRX_REGISTERED}},
        RefusedRefreshCase{"RetriedJustPastTheBindingsEnd", 4, "1", 1, {VRX_REGISTERED}},
        RefusedRefreshCase{"RetriedPastTheBindingsEndAndRefusedAgain",
                           4,
                           "1",
                           2,
                           {VRX_REGISTERED, VRX_UNREGISTERED, VRX_REGISTERED}},
        RefusedRefreshCase{"BindingRunsOutBeforeTheRetry",
                           4,
                           "3",
                           1,
                           {VRX_REGISTERED, VRX_UNREGISTERED, VRX_REGISTERED}},
        RefusedRefreshCase{
            "RetriesRunOut", 60, "0", 4, {VRX_REGISTERED, VRX_UNREGISTERED, VRX_CALL_STAT_ENDED}}),
    [](const testing::TestParamInfo<RefusedRefreshCase>& info) { return info.param.name; });

}  // namespace
}  // namespace siptest
