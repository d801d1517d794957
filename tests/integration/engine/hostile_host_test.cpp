// The real library in a host process of its own (the driver), facing a
// hostile peer and a careless host.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "peers/net.h"
#include "peers/temp_dir.h"
#include "trace_file.h"

namespace {

using namespace std::chrono_literals;

struct HostRun {
    int status = -1;
    std::string output;
    std::string errors;
    std::chrono::milliseconds took{};
};

// With a file-size limit (`ulimit -f`, KiB) the host's output goes through a
// pipe, which the limit does not touch, into `out`, with its errors.
HostRun RunHost(const peers::TempDir& dir, const std::string& script, int file_size_limit_kib = 0) {
    std::ofstream(dir / "script") << script;
    const std::string host = "VOICEKIT_AUDIO_DEVICE=null " + std::string(TELVANE_DRIVER) + " " +
                             TELVANE_LIBRARY + " " + (dir / "script").string();
    const std::string command =
        file_size_limit_kib == 0
            ? host + " >" + (dir / "out").string() + " 2>" + (dir / "err").string()
            : "bash -c 'set -o pipefail; (ulimit -f " + std::to_string(file_size_limit_kib) +
                  "; exec env " + host + ") 2>&1 | cat >" + (dir / "out").string() + "'";
    HostRun run;
    const auto start = std::chrono::steady_clock::now();
    run.status = std::system(command.c_str());
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    run.output = test_trace::ReadBytes((dir / "out").string());
    run.errors = test_trace::ReadBytes((dir / "err").string());
    return run;
}

// Sends datagrams to 127.0.0.1:port, one after the other, until it goes.
class Flood {
  public:
    Flood(std::uint16_t port, std::vector<std::string> datagrams)
        : m_datagrams(std::move(datagrams)) {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_thread = std::thread([this, to] {
            for (std::size_t i = 0; !m_stop; ++i) {
                const std::string& datagram = m_datagrams[i % m_datagrams.size()];
                sendto(m_fd, datagram.data(), datagram.size(), 0,
                       reinterpret_cast<const sockaddr*>(&to), sizeof to);
                ++m_sent;
                std::this_thread::sleep_for(200us);
            }
        });
    }
    ~Flood() {
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    long sent() const { return m_sent; }

  private:
    std::vector<std::string> m_datagrams;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_sent{0};
    std::thread m_thread;
};

std::string Options(std::uint16_t port, int n) {
    const std::string tag = std::to_string(n);
    return "OPTIONS sip:127.0.0.1:" + std::to_string(port) +
           " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:9;branch=z9hG4bK-flood" +
           tag +
           "\r\n"
           "From: <sip:flood@127.0.0.1>;tag=f" +
           tag +
           "\r\n"
           "To: <sip:x@127.0.0.1>\r\n"
           "Call-ID: flood-" +
           tag +
           "\r\n"
           "CSeq: 1 OPTIONS\r\n"
           "Max-Forwards: 70\r\n"
           "Content-Length: 0\r\n\r\n";
}

std::string Settings(std::uint16_t sip_port) {
    const std::string port = std::to_string(sip_port);
    return "bind\nset 8 int " + port + "\nset 51 int " + port + "\nset 16 int 0\nlisten\n";
}

// A host tracing into dir/trace.vrx for 1.5 s while, from 0.3 s on, a peer
// sends it `datagrams` over and over for half a second.
HostRun FloodATracingHost(const peers::TempDir& dir, const std::vector<std::string>& datagrams) {
    const std::uint16_t sip_port = peers::FreeUdpPort();
    HostRun run;
    std::thread host([&] {
        run = RunHost(dir, Settings(sip_port) + "set 54 int 1\nset 55 text " +
                               (dir / "trace.vrx").string() +
                               "\nset 56 int -1\ninit\nwait 1500\nterminate\n");
    });
    std::this_thread::sleep_for(300ms);
    {
        Flood flood(sip_port, datagrams);
        std::this_thread::sleep_for(500ms);
        EXPECT_GT(flood.sent(), 300);
    }
    host.join();
    return run;
}

// How many times `text` stands in `in`.
std::size_t CountOf(const std::string& in, const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1))
        ++count;
    return count;
}

// A host that returns from main with a call, a registration and a
// subscription waiting on a proxy that never answers, while a peer keeps
// the engine thread busy: the engine stops its thread before the libraries
// under it clean up, quickly and without a fault.
TEST(HostileHost, ExitWithoutTerminateWhileTransactionsArePendingIsClean) {
    peers::SilentUdpSocket proxy;
    const std::string at = "127.0.0.1 " + std::to_string(proxy.port());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        peers::TempDir dir("hostile_exit");
        const std::uint16_t sip_port = peers::FreeUdpPort();
        std::vector<std::string> requests;
        for (int n = 0; n < 200; ++n) requests.push_back(Options(sip_port, round * 1000 + n));
        Flood flood(sip_port, requests);
        const HostRun run = RunHost(
            dir, Settings(sip_port) + "init\n" + "register " + at + " 1001 1234\n" + "call 1002 " +
                     at + " 1001 1234\n" + "subscribe " + at +
                     " 1001 1234 x-account-summary application x-simple-account-summary 60 1\n" +
                     "wait 700\n");
        ASSERT_TRUE(WIFEXITED(run.status)) << "signal " << WTERMSIG(run.status) << "\n"
                                           << run.output << run.errors;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output << run.errors;
        EXPECT_LT(run.took, 5s);
        EXPECT_EQ(run.errors.find("Sanitizer"), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("runtime error"), std::string::npos) << run.errors;
        EXPECT_NE(run.output.find("register "), std::string::npos) << run.output;
    }
}

// A peer's requests and responses that nothing in the engine takes, with
// terminal escape sequences in them: libre used to echo them to the host's
// stderr. They reach the trace, escaped, and the peer gets libre's answer.
TEST(HostileHost, PeerTextNeverReachesTheHostsStderr) {
    peers::TempDir dir("hostile_stderr");
    const std::string via = "Via: SIP/2.0/UDP 127.0.0.1:9;branch=z9hG4bK";
    const std::vector<std::string> hostile = {
        "FOO\x1b[2J sip:a@b SIP/2.0\r\n" + via +
            "1\r\nFrom: <sip:a@b>;tag=1\r\nTo: <sip:c@d>\r\nCall-ID: y\r\n"
            "CSeq: 1 FOO\x1b[2J\r\nContent-Length: 0\r\n\r\n",
        "SIP/2.0 200 OK\x1b]0;PWNED\x07\r\n" + via +
            "none\r\nCSeq: 1 OPTIONS\r\nCall-ID: z\r\nContent-Length: 0\r\n\r\n",
        "\x1b[31mEVIL\x1b[0m sip:x SIP/2.0\r\n\r\n",
    };
    const HostRun run = FloodATracingHost(dir, hostile);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output << run.errors;
    for (const char* peer_text : {"\x1b", "FOO", "PWNED", "EVIL", "200 OK"}) {
        EXPECT_EQ(run.errors.find(peer_text), std::string::npos) << run.errors;
    }
    const std::string trace = test_trace::DecipherFile((dir / "trace.vrx").string());
    EXPECT_NE(trace.find("libre: Unhandled request FOO\\x1b[2J sip:a@b"), std::string::npos);
    EXPECT_NE(trace.find("libre: Unhandled response 200 OK\\x1b]0;PWNED\\x07 (OPTIONS)"),
              std::string::npos);
    // Hundreds of datagrams, a bounded number of lines.
    EXPECT_LT(CountOf(trace, "libre: "), 120u);
}

// Requests of RFC 4475 that the stack cannot read. "longreq" (3.1.1.7,
// long values in header fields) and "inv2543" (3.4.1, RFC 2543 syntax) have
// no branch on their top Via; "unksm2" (3.3.4) has URIs of unknown schemes
// in its header fields.
std::vector<std::string> UnreadableRequests() {
    std::vector<std::string> requests;
    for (const char* name : {"longreq", "inv2543", "unksm2"}) {
        requests.push_back(
            test_trace::ReadBytes(std::string(TORTURE_MESSAGES_DIR) + "/" + name + ".sip"));
    }
    return requests;
}

// A request the stack cannot read used to leave libre's own line, "sip: msg
// decode err", on the host's stderr, one for each datagram. Nothing reaches
// stderr now: the line is in the trace, and a flood of such datagrams
// leaves a bounded number of them.
TEST(HostileHost, UnreadableRequestsLeaveTheirLineInTheTraceNotOnStderr) {
    peers::TempDir dir("hostile_unreadable");
    const std::vector<std::string> requests = UnreadableRequests();
    for (const std::string& request : requests) ASSERT_FALSE(request.empty());
    const HostRun run = FloodATracingHost(dir, requests);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output << run.errors;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output << run.errors;
    EXPECT_TRUE(run.errors.empty()) << run.errors.size() << " bytes, starting\n"
                                    << run.errors.substr(0, 300);
    const std::string trace = test_trace::DecipherFile((dir / "trace.vrx").string());
    EXPECT_NE(trace.find("libre: sip: msg decode err: No such file or directory"),
              std::string::npos)
        << "no branch on the top Via";
    const std::size_t lines = CountOf(trace, "libre: sip: msg decode err: ");
    EXPECT_GE(lines, 3u);
    EXPECT_LT(lines, 120u);
    EXPECT_NE(trace.find("messages not traced"), std::string::npos);
}

// A host under a file-size limit: the trace file and the capture file reach
// it, and their writes fail as any other (the kernel's SIGXFSZ never reaches
// the host). Both files stay readable to their ends.
TEST(HostileHost, TheFileSizeLimitStopsTheEnginesFilesNotTheHost) {
    peers::TempDir dir("hostile_limit");
    const std::uint16_t sip_port = peers::FreeUdpPort();
    const std::string trace_file = (dir / "trace.vrx").string();
    const std::string capture_file = (dir / "capture.cap").string();
    HostRun run;
    {
        std::thread host([&] {
            run = RunHost(dir,
                          Settings(sip_port) + "set 54 int 1\nset 55 text " + trace_file +
                              "\nset 56 int -1\nset 57 text " + capture_file +
                              "\ninit\nwait 1200\nterminate\n",
                          4);
        });
        std::this_thread::sleep_for(300ms);
        {
            std::vector<std::string> requests;
            for (int n = 0; n < 50; ++n) requests.push_back(Options(sip_port, n));
            Flood flood(sip_port, requests);
            std::this_thread::sleep_for(300ms);
        }
        host.join();
    }
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_NE(run.output.find("terminate"), std::string::npos) << run.output;

    std::string trace = test_trace::ReadBytes(trace_file);
    EXPECT_GT(trace.size(), 1000u);
    EXPECT_LE(trace.size(), 4096u);
    EXPECT_EQ(trace.size() % 8, 0u);
    ASSERT_TRUE(test_trace::Decipher(trace));
    EXPECT_EQ(trace.substr(trace.size() - 2), "\r\n") << "the last line is whole";

    const std::string capture = test_trace::ReadBytes(capture_file);
    EXPECT_GT(capture.size(), 1000u);
    EXPECT_LE(capture.size(), 4096u);
    std::size_t at = 16;  // the file header, then records by their lengths
    while (at + 12 <= capture.size()) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(capture[at + i]); };
        at += static_cast<std::size_t>(byte(8)) << 24 | byte(9) << 16 | byte(10) << 8 | byte(11);
    }
    EXPECT_EQ(at, capture.size()) << "the last record is whole";
}

}  // namespace
