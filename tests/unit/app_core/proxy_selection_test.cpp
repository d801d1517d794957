/*
 * Tests spProxySelector, which picks the primary or backup SIP proxy from settings read through a
 * lookup function and keeps the index last used. Choose takes a per-request state counter, the SIP
 * code of the last failure and whether the request is a registration. It answers a result, whether
 * a proxy was handed over, its host and whether to show a notice. SelectProxy checks a setting
 * against host-length and port limits.
 */
#include <gtest/gtest.h>

#include "core/proxy_selection.h"
#include "wx_printers.h"

namespace {

struct Proxies {
    spProxySetting primary{true, "127.0.0.1", 5060};
    spProxySetting backup{true, "127.0.0.2", 5070};
};

spProxySelector MakeSelector(const Proxies& proxies) {
    // Index 0 reads the primary and any other index the backup. The lambda holds its own copy of
    // the settings.
    return spProxySelector(
        [proxies](int index) { return index ? proxies.backup : proxies.primary; });
}

struct ChooseCase {
    const char* what;
    bool primary_enabled;
    bool backup_enabled;
    int start_index;
    int state;
    int sip_code;
    bool registration;
    // expected
    int result;
    int state_after;
    const char* host;  // nullptr: no proxy handed over
    int index_after;
    bool notice;
};

TEST(ProxySelector, ChoosesAndFailsOver) {
    // At state 0 the first choice answers 1 and moves state to 1, using the current index unless
    // that proxy is disabled. At state 1 a call moves to the other proxy only after 503, 408 or
    // 504, and state becomes 2. Other codes, a second failover or a disabled other proxy answer 0.
    // Registration retries alternate with result 2 and a notice, leaving state unchanged. The
    // index can move even when no proxy is handed over.
    const ChooseCase cases[] = {
        {"first choice", true, true, 0, 0, 0, false, 1, 1, "127.0.0.1", 0, false},
        {"first choice, last good was the backup", true, true, 1, 0, 0, false, 1, 1, "127.0.0.2", 1,
         false},
        {"primary disabled: backup at once", false, true, 0, 0, 0, false, 1, 1, "127.0.0.2", 1,
         false},
        {"both disabled", false, false, 0, 0, 0, false, 0, 1, nullptr, 1, false},
        {"call after 503 fails over", true, true, 0, 1, 503, false, 1, 2, "127.0.0.2", 1, false},
        {"call after 408 fails over", true, true, 0, 1, 408, false, 1, 2, "127.0.0.2", 1, false},
        {"call after 504 fails over", true, true, 1, 1, 504, false, 1, 2, "127.0.0.1", 0, false},
        {"call after 486 fails", true, true, 0, 1, 486, false, 0, 2, nullptr, 0, false},
        {"second failover fails", true, true, 1, 2, 503, false, 0, 2, nullptr, 1, false},
        {"503 with the backup disabled", true, false, 0, 1, 503, false, 0, 2, nullptr, 1, false},
        {"registration retry after 408", true, true, 0, 1, 408, true, 2, 1, "127.0.0.2", 1, true},
        {"registration retry keeps alternating", true, true, 1, 2, 500, true, 2, 2, "127.0.0.1", 0,
         true},
        {"registration retry, nothing usable", false, false, 0, 1, 408, true, 2, 1, nullptr, 1,
         true},
        {"first registration choice", true, true, 0, 0, 0, true, 1, 1, "127.0.0.1", 0, false},
    };
    for (const auto& c : cases) {
        Proxies proxies;
        proxies.primary.enabled = c.primary_enabled;
        proxies.backup.enabled = c.backup_enabled;
        auto selector = MakeSelector(proxies);
        selector.SetCurrentIndex(c.start_index);
        int state = c.state;
        // The last argument, 63, is the longest host the caller can take.
        const auto answer = selector.Choose(&state, c.sip_code, c.registration, 63);
        EXPECT_EQ(answer.result, c.result) << c.what;
        EXPECT_EQ(state, c.state_after) << c.what;
        EXPECT_EQ(answer.has_proxy, c.host != nullptr) << c.what;
        if (c.host) {
            EXPECT_EQ(answer.host, c.host) << c.what;
        }
        EXPECT_EQ(selector.GetCurrentIndex(), c.index_after) << c.what;
        EXPECT_EQ(answer.notice, c.notice) << c.what;
    }
}

TEST(ProxySelector, HostAndPortLimits) {
    struct Case {
        wxString host;
        long port;
        long max;
        bool usable;
    };
    // A host is usable when it is not empty and no longer than max. The port must lie in 1..65535.
    // A negative max rejects every host.
    const Case cases[] = {
        {wxString('a', 63), 5060, 63, true},   // buffer length minus 1
        {wxString('a', 64), 5060, 63, false},  // one more
        {"", 5060, 63, false},
        {"127.0.0.1", 0, 63, false},
        {"127.0.0.1", 65535, 63, true},
        {"127.0.0.1", 65536, 63, false},
        {"127.0.0.1", -1, 63, false},
        {"127.0.0.1", 5060, -1, false},  // no buffer at all
    };
    for (const auto& c : cases) {
        Proxies proxies;
        proxies.primary.host = c.host;
        proxies.primary.port = c.port;
        auto selector = MakeSelector(proxies);
        wxString host = "stale";
        long port = 9;
        EXPECT_EQ(selector.SelectProxy(host, port, c.max, false), c.usable)
            << c.host << ":" << c.port;
        // The host is written back even when it is rejected, so the caller's stale value is always
        // replaced.
        EXPECT_EQ(host, c.host);
    }
}

}  // namespace
