/*
 * Integration tests of spHttpRequest against a local HTTPS test server, with a Recorder as each
 * request's listener. A test starts a Get or Post, waits for a closing event such as "done" or
 * "failed", and compares the recorded sequence. It then compares the requests the server logged.
 * The query string of each URL carries what the server is asked to do: size, pieces, delays,
 * status or a redirect location. Every server trusts one test CA, made once per process and handed
 * to the request worker through SSL_CERT_FILE.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/http_request.h"
#include "http_recorder.h"
#include "peers/https_server.h"
#include "peers/net.h"

using namespace std::chrono_literals;

namespace {

using Events = std::vector<std::string>;

// One test CA for the whole program; the worker trusts it through
// SSL_CERT_FILE as it would a system bundle.
const peers::TestCertificates& Certificates() {
    static peers::TempDir dir("http_certs");
    // The lambda runs once, on the first call, so setenv has run before any server or request in
    // the process uses the certificates.
    static const peers::TestCertificates certificates = [] {
        auto made = peers::MakeTestCertificates(dir / "certs");
        setenv("SSL_CERT_FILE", made.ca().c_str(), 1);
        return made;
    }();
    return certificates;
}

class HttpRequestTest : public ::testing::Test {
  protected:
    void SetUp() override { m_request.SetListener(&m_recorder); }

    // This member is built during fixture construction, before SetUp, so Certificates() has
    // already exported SSL_CERT_FILE before any request starts.
    peers::HttpsServer m_server{Certificates(), {}};
    Recorder m_recorder;
    spHttpRequest m_request;
};

}  // namespace

TEST_F(HttpRequestTest, BodyArrivesInChunksOfAtLeast4096BytesThenDone) {
    struct Case {
        const char* query;
        Events events;
    } cases[] = {
        {"?size=10000&pieces=4000,4000&gap_ms=150",
         {"started", "data 8000", "data 2000", "done 10000"}},
        {"?size=0", {"started", "done 0"}},
        {"?size=4096", {"started", "data 4096", "done 4096"}},
        // Error pages are pages: the status is the reader's business.
        {"?status=500&size=5000", {"started", "data 5000", "done 5000"}},
        {"?status=404", {"started", "done 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // The recorder is shared by every case, so without this WaitFor("done") would match the
        // previous case's "done" at once.
        m_recorder.Clear();
        ASSERT_TRUE(m_request.Get(m_server.Url(std::string("/page") + c.query), "", 0));
        ASSERT_TRUE(m_recorder.WaitFor("done"));
        EXPECT_EQ(m_recorder.Events(), c.events);
        EXPECT_TRUE(m_request.IsFinished());
    }
    // None of the callbacks across all five cases may have run on the test thread.
    EXPECT_TRUE(m_recorder.AllOnOtherThreads());
    const auto requests = m_server.Requests();
    // One server request per case, five cases.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].Header("Pragma"), "no-cache");
}

TEST_F(HttpRequestTest, FormPostSendsTheBodyWithItsTypeAndAgent) {
    // Post takes host:port with no scheme, then the body, then the path with its query, as
    // separate arguments.
    ASSERT_TRUE(m_request.Post(m_server.HostPort(), "a=1&b=%20", "/form?size=10", "", "", 0));
    ASSERT_TRUE(m_recorder.WaitFor("done"));
    EXPECT_EQ(m_recorder.Events(), (Events{"started", "data 10", "done 10"}));
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/form?size=10");
    EXPECT_EQ(requests[0].body, "a=1&b=%20");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Oqu World");
    EXPECT_EQ(m_request.GetAgent(), "Oqu World");
}

TEST_F(HttpRequestTest, CancelDuringASlowBodyReturnsPromptlyWithoutCallback) {
    // stall_ms=20000 keeps the body open far past the test, so only Cancel can end it; Cancel
    // itself must take under 300 ms.
    ASSERT_TRUE(m_request.Get(m_server.Url("/slow?size=10000&pieces=100&stall_ms=20000"), "", 0));
    ASSERT_TRUE(m_recorder.WaitFor("started"));
    const auto before = std::chrono::steady_clock::now();
    m_request.Cancel();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 300ms);
    // The pause gives any late callback time to show up. Only "started" may be present, and a
    // cancelled request does not count as finished.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(m_recorder.Events(), (Events{"started"}));
    EXPECT_FALSE(m_request.IsFinished());
}

TEST_F(HttpRequestTest, ASecondPostCancelsTheFirst) {
    ASSERT_TRUE(m_request.Post(m_server.HostPort(), "first=1",
                               "/a?size=10000&pieces=100&stall_ms=20000", "", "", 0));
    ASSERT_TRUE(m_recorder.WaitFor("started"));
    // Clearing here leaves only the second post's events: the cancelled first post must add
    // nothing, not even "failed".
    m_recorder.Clear();
    ASSERT_TRUE(m_request.Post(m_server.HostPort(), "second=2", "/b?size=3000", "", "", 0));
    ASSERT_TRUE(m_recorder.WaitFor("done"));
    // Waits for any stray callback from the cancelled first post before comparing.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(m_recorder.Events(), (Events{"started", "data 3000", "done 3000"}));
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].body, "second=2");
}

TEST_F(HttpRequestTest, DestroyingARunningRequestStopsItsWorker) {
    {
        // Destroyed at the end of this block while its worker is stalled in the body; m_recorder
        // outlives it, so a late callback would still be recorded and caught below.
        spHttpRequest request;
        request.SetListener(&m_recorder);
        ASSERT_TRUE(request.Get(m_server.Url("/slow?size=10000&pieces=100&stall_ms=20000"), "", 0));
        ASSERT_TRUE(m_recorder.WaitFor("started"));
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(m_recorder.Events(), (Events{"started"}));
}

// Each way a request can go wrong ends in OnFailed alone: never OnStarted,
// never a page delivered as data.
TEST_F(HttpRequestTest, FailuresEndInOnFailedOnly) {
    peers::HttpsServer stranger(Certificates(), {.certificate = "stranger"});
    peers::HttpsServer elsewhere(Certificates(), {.certificate = "elsewhere"});
    // A port that is expected to have no listener, for the refused-connection case.
    const std::string closed = "https://127.0.0.1:" + std::to_string(peers::FreeTcpPort());
    // Same server over plain http, used as a redirect target to check that https is never
    // downgraded.
    const std::string plain_http =
        "http://127.0.0.1:" + std::to_string(m_server.port()) + "/x?size=5";
    struct Case {
        const char* name;
        std::string url;
    } cases[] = {
        {"untrusted certificate", stranger.Url("/x?size=5")},
        {"wrong host name", elsewhere.Url("/x?size=5")},
        {"connection refused", closed + "/x"},
        {"another scheme", "ftp://127.0.0.1:" + std::to_string(m_server.port()) + "/x"},
        {"redirect to another scheme", m_server.Url("/x?status=302&location=file:///etc/passwd")},
        {"redirect from https to http", m_server.Url("/x?status=302&location=" + plain_http)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_recorder.Clear();
        // Get accepts every one of these URLs; each failure is reported later through the
        // listener.
        EXPECT_TRUE(m_request.Get(c.url, "", 0));
        ASSERT_TRUE(m_recorder.WaitFor("failed", 15s));
        // Lets any callback after "failed" arrive, so the check below sees the whole sequence.
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(m_recorder.Events(), (Events{"failed"}));
        EXPECT_TRUE(m_request.IsFinished());
    }
}

TEST_F(HttpRequestTest, RedirectWithinHttpsIsFollowed) {
    ASSERT_TRUE(m_request.Get(
        m_server.Url("/x?status=302&location=" + m_server.Url("/y%3Fsize%3D7")), "", 0));
    ASSERT_TRUE(m_recorder.WaitFor("done"));
    EXPECT_EQ(m_recorder.Events(), (Events{"started", "data 7", "done 7"}));
}

// A server that answers slowly, never, or without end keeps no request
// alive: each ends in one OnFailed once a limit is passed.
TEST_F(HttpRequestTest, AServerThatNeverFinishesFailsAtALimit) {
    // Less than 100 bytes in 1 s fails the request, as does a total time of 3 s or a body over 1
    // << 20 = 1048576 bytes; so size=1048577 is one byte past the bound.
    spHttpLimits limits;
    limits.low_speed_bytes = 100;
    limits.low_speed_seconds = 1;
    limits.total = 3s;
    limits.max_body_bytes = 1 << 20;
    m_request.SetLimits(limits);
    struct Case {
        const char* name;
        const char* query;
    } cases[] = {
        {"no answer", "?size=10&delay_ms=60000"},
        {"two bytes a second", "?size=1000&drip_ms=500"},
        {"fast enough, but too long", "?size=100000&drip_ms=4"},
        {"endless header lines", "?endless=headers"},
        {"endless 100 Continue", "?endless=continue"},
        {"endless body", "?endless=body"},
        {"body beyond the bound", "?size=1048577"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_recorder.Clear();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(m_request.Get(m_server.Url(std::string("/x") + c.query), "", 0));
        // WaitFor allows 8 s, so a slow failure shows up in the 5 s timing check below rather than
        // as a missed wait.
        ASSERT_TRUE(m_recorder.WaitFor("failed", 8s));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        std::this_thread::sleep_for(50ms);
        const Events events = m_recorder.Events();
        // Earlier "started" or "data" events are allowed, since the limit may trip mid-body; only
        // the last event and the single "failed" are fixed.
        EXPECT_EQ(events.back(), "failed");
        EXPECT_EQ(std::count(events.begin(), events.end(), "failed"), 1);
        EXPECT_TRUE(m_request.IsFinished());
    }
}

// The post's body, with the account and PIN in it, goes only to the server
// it was sent to: a redirect that would take it elsewhere fails the post;
// one that keeps it on the server, or drops it (303), is followed.
TEST_F(HttpRequestTest, APostsBodyIsRedirectedOnlyToItsOwnServer) {
    peers::HttpsServer other(Certificates(), {});
    // The path's ?size=2 is percent-encoded so it stays inside the redirect location and reaches
    // the other server.
    const std::string elsewhere = "127.0.0.1:" + std::to_string(other.port()) + "/b%3Fsize%3D2";
    struct Case {
        const char* name;
        std::string path;
        Events events;
        std::size_t posts_here;
        // posts_here counts the new requests on m_server; request_there is the method expected at
        // the other server.
        const char* request_there;  // "" for none
    } cases[] = {
        {"307 elsewhere", "/a?status=307&location=https://" + elsewhere, {"failed"}, 1, ""},
        {"308 elsewhere", "/a?status=308&location=//" + elsewhere, {"failed"}, 1, ""},
        {"307 here",
         "/a?status=307&location=/b%3Fsize%3D3",
         {"started", "data 3", "done 3"},
         2,
         ""},
        {"303 elsewhere",
         "/a?status=303&location=https://" + elsewhere,
         {"started", "data 2", "done 2"},
         1,
         "GET"},
    };
    // Neither server's log is cleared between cases, so each case's requests are the growth since
    // the previous case.
    std::size_t seen_here = 0, seen_there = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_recorder.Clear();
        ASSERT_TRUE(m_request.Post(m_server.HostPort(), "p_pin=8397", c.path, "", "", 0));
        // The last expected event is "done" or "failed", whichever ends the case.
        ASSERT_TRUE(m_recorder.WaitFor(c.events.back(), 10s));
        EXPECT_EQ(m_recorder.Events(), c.events);
        const auto here = m_server.Requests();
        ASSERT_EQ(here.size() - seen_here, c.posts_here);
        for (std::size_t k = seen_here; k < here.size(); ++k) {
            EXPECT_EQ(here[k].method, "POST");
            EXPECT_EQ(here[k].body, "p_pin=8397");
        }
        seen_here = here.size();
        const auto there = other.Requests();
        // A non-empty request_there means exactly one new request is expected at the other server.
        ASSERT_EQ(there.size() - seen_there, *c.request_there ? 1u : 0u);
        if (*c.request_there) {
            EXPECT_EQ(there.back().method, c.request_there);
            // After the 303 the other server gets a GET with an empty body, so the form data never
            // leaves m_server.
            EXPECT_EQ(there.back().body, "");
        }
        seen_there = there.size();
    }
}

TEST(HttpProxyText, HostColonPortAsSixteenBits) {
    EXPECT_EQ(HttpProxyText("proxy.test", 8080), "proxy.test:8080");
    // 65536 + 3128 = 68664, and keeping sixteen bits of it leaves 3128.
    EXPECT_EQ(HttpProxyText("127.0.0.1", 65536 + 3128), "127.0.0.1:3128");
}
