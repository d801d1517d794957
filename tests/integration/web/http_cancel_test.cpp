// Cancelling a request while the server's name is still being looked up,
// with a resolver that never answers. The process takes network and mount
// namespaces of its own (root needed): loopback only, and a resolver
// configuration that names one server of the test's own on 127.0.0.2, which
// takes every query and answers none. The machine's resolver is never asked.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/http_request.h"
#include "http_recorder.h"
#include "peers/https_server.h"
#include "peers/temp_dir.h"

using namespace std::chrono_literals;

namespace {

// Cancel waits at most 300 ms for the worker; a little more for a busy
// machine.
constexpr auto kCancelBound = 400ms;

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool LoopbackUp() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    close(fd);
    return up;
}

std::string ReadFile(const char* path) {
    std::string text;
    if (FILE* file = std::fopen(path, "r")) {
        char buffer[256];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

// Empty once the process is in its own network with the silent resolver
// configured; else why not.
std::string EnterNetworkWithSilentResolver() {
    static peers::TempDir dir("http_cancel");
    static const std::string result = [] {
        if (geteuid() != 0) return std::string("network and mount namespaces need root");
        const std::string conf = (dir / "resolv.conf").string();
        const std::string text = "nameserver 127.0.0.2\n";
        peers::WriteFile(conf, text);
        if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) return Errno("unshare");
        // Before any mount: nothing mounted here may reach the machine's tree.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return Errno("private mounts");
        if (mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
            return Errno("resolver configuration");
        if (!LoopbackUp()) return Errno("loopback");
        if (ReadFile("/etc/resolv.conf") != text) return std::string("resolver not replaced");
        return std::string();
    }();
    return result;
}

// A name server that reads nothing: what it was asked stays queued, so the
// test can see a lookup reach it without ever answering.
class SilentNameServer {
  public:
    SilentNameServer() {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        inet_pton(AF_INET, "127.0.0.2", &address.sin_addr);
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error(Errno("name server socket"));
    }
    ~SilentNameServer() { close(m_fd); }
    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;

    // True once a query for name has come (bounded wait); earlier queries
    // are taken off the queue unanswered.
    bool Asked(const std::string& name, std::chrono::milliseconds timeout = 5s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            std::uint8_t query[512];
            const ssize_t n = recv(m_fd, query, sizeof query, MSG_DONTWAIT);
            if (n > 12 && QuestionName(query, static_cast<size_t>(n)) == name) return true;
            if (n <= 0) std::this_thread::sleep_for(5ms);
        }
        return false;
    }

  private:
    static std::string QuestionName(const std::uint8_t* query, size_t length) {
        std::string name;
        for (size_t at = 12; at < length && query[at] != 0; at += query[at] + 1) {
            if (at + 1 + query[at] > length) return std::string();
            if (!name.empty()) name += '.';
            name.append(reinterpret_cast<const char*>(query) + at + 1, query[at]);
        }
        return name;
    }
    int m_fd = -1;
};

class HttpCancelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string why = EnterNetworkWithSilentResolver();
        if (!why.empty()) GTEST_SKIP() << why;
        m_name_server = std::make_unique<SilentNameServer>();
        m_request.SetListener(&m_recorder);
    }

    // Starts a request to name, waits until its lookup reaches the silent
    // server, and measures how long stop takes.
    std::chrono::steady_clock::duration StopDuringLookup(const std::string& name,
                                                         const std::function<bool()>& start,
                                                         const std::function<void()>& stop) {
        EXPECT_TRUE(start()) << name;
        EXPECT_TRUE(m_name_server->Asked(name)) << name;
        const auto before = std::chrono::steady_clock::now();
        stop();
        return std::chrono::steady_clock::now() - before;
    }

    std::unique_ptr<SilentNameServer> m_name_server;
    Recorder m_recorder;
    spHttpRequest m_request;
};

}  // namespace

TEST_F(HttpCancelTest, CancelDuringAnUnansweredLookupReturnsWithinItsBound) {
    const struct {
        const char* name;
        const char* url;
    } cases[] = {{"plain.unanswered.test", "http://plain.unanswered.test/page"},
                 {"secure.unanswered.test", "https://secure.unanswered.test/page"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto took = StopDuringLookup(
            c.name, [&] { return m_request.Get(c.url, "", 0); }, [&] { m_request.Cancel(); });
        EXPECT_LT(took, kCancelBound);
    }
    // The form post, stopped by the object's end (the window that owns it
    // closes during the load).
    auto request = std::make_unique<spHttpRequest>();
    request->SetListener(&m_recorder);
    const auto took = StopDuringLookup(
        "form.unanswered.test",
        [&] { return request->Post("form.unanswered.test", "a=1", "/form", "", "", 0); },
        [&] { request.reset(); });
    EXPECT_LT(took, kCancelBound);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(m_recorder.Events().empty());
}

// The account page chosen a second time: the new request cancels the one
// still looking its name up, at once, and runs to its end.
TEST_F(HttpCancelTest, ASecondRequestDuringAnUnansweredLookupStartsAtOnce) {
    peers::TempDir dir("http_cancel_certs");
    const auto certificates = peers::MakeTestCertificates(dir / "certs");
    setenv("SSL_CERT_FILE", certificates.ca().c_str(), 1);
    peers::HttpsServer server(certificates, {});
    const auto took = StopDuringLookup(
        "first.unanswered.test",
        [&] { return m_request.Post("first.unanswered.test", "first=1", "/a", "", "", 0); },
        [&] {
            EXPECT_TRUE(m_request.Post(server.HostPort(), "second=2", "/b?size=3000", "", "", 0));
        });
    EXPECT_LT(took, kCancelBound);
    EXPECT_TRUE(m_recorder.WaitFor("done"));
    EXPECT_EQ(m_recorder.Events(), (std::vector<std::string>{"started", "data 3000", "done 3000"}));
    unsetenv("SSL_CERT_FILE");
}
