#include <gtest/gtest.h>
#include <stdlib.h>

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
        m_recorder.Clear();
        ASSERT_TRUE(m_request.Get(m_server.Url(std::string("/page") + c.query), "", 0));
        ASSERT_TRUE(m_recorder.WaitFor("done"));
        EXPECT_EQ(m_recorder.Events(), c.events);
        EXPECT_TRUE(m_request.IsFinished());
    }
    EXPECT_TRUE(m_recorder.AllOnOtherThreads());
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].Header("Pragma"), "no-cache");
}

TEST_F(HttpRequestTest, FormPostSendsTheBodyWithItsTypeAndAgent) {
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
    ASSERT_TRUE(m_request.Get(m_server.Url("/slow?size=10000&pieces=100&stall_ms=20000"), "", 0));
    ASSERT_TRUE(m_recorder.WaitFor("started"));
    const auto before = std::chrono::steady_clock::now();
    m_request.Cancel();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 300ms);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(m_recorder.Events(), (Events{"started"}));
    EXPECT_FALSE(m_request.IsFinished());
}

TEST_F(HttpRequestTest, ASecondPostCancelsTheFirst) {
    ASSERT_TRUE(m_request.Post(m_server.HostPort(), "first=1",
                               "/a?size=10000&pieces=100&stall_ms=20000", "", "", 0));
    ASSERT_TRUE(m_recorder.WaitFor("started"));
    m_recorder.Clear();
    ASSERT_TRUE(m_request.Post(m_server.HostPort(), "second=2", "/b?size=3000", "", "", 0));
    ASSERT_TRUE(m_recorder.WaitFor("done"));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(m_recorder.Events(), (Events{"started", "data 3000", "done 3000"}));
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].body, "second=2");
}

TEST_F(HttpRequestTest, DestroyingARunningRequestStopsItsWorker) {
    {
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
    const std::string closed = "https://127.0.0.1:" + std::to_string(peers::FreeTcpPort());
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
        EXPECT_TRUE(m_request.Get(c.url, "", 0));
        ASSERT_TRUE(m_recorder.WaitFor("failed", 15s));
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

TEST(HttpProxyText, HostColonPortAsSixteenBits) {
    EXPECT_EQ(HttpProxyText("proxy.test", 8080), "proxy.test:8080");
    EXPECT_EQ(HttpProxyText("127.0.0.1", 65536 + 3128), "127.0.0.1:3128");
}
