/*
 * Exercises the capture control channel: ParseControlRequest's reading of one-line commands, and a
 * CaptureControl serving a datagram Unix socket in a temporary folder. A Client bound to an
 * abstract address of its own sends each request. Ask then waits for the datagram on the control
 * socket, has Serve handle it against a PacketCapture, and reads the reply. Replies seen here are
 * the capture's path, an empty string when nothing is captured, or "refused". The last tests cover
 * the socket file's lifetime and requests from another user.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "capture/capture_control.h"
#include "capture/packet_capture.h"
#include "peers/temp_dir.h"

namespace telvane::capture {
namespace {

namespace fs = std::filesystem;
using Kind = ControlRequest::Kind;

TEST(CaptureControl, ParsesRequests) {
    struct Case {
        std::string text;
        Kind kind;
        std::string path;
    };
    // Only exact lowercase commands parse. A start needs an absolute path and keeps any spaces in
    // it. A relative path such as ../a.cap, a path holding a NUL, a missing path, a trailing space
    // after stop and any other text are refused, each with an empty path.
    const Case cases[] = {
        {"start /tmp/a.cap", Kind::kStart, "/tmp/a.cap"},
        {"start /tmp/with space.cap", Kind::kStart, "/tmp/with space.cap"},
        {"stop", Kind::kStop, ""},
        {"query", Kind::kQuery, ""},
        {"start a.cap", Kind::kRefused, ""},
        {"start ../a.cap", Kind::kRefused, ""},
        {"start ", Kind::kRefused, ""},
        {"start", Kind::kRefused, ""},
        {std::string("start /tmp/a\0b", 14), Kind::kRefused, ""},
        {"stop ", Kind::kRefused, ""},
        {"QUERY", Kind::kRefused, ""},
        {"", Kind::kRefused, ""},
    };
    for (const Case& c : cases) {
        const ControlRequest request = ParseControlRequest(c.text);
        EXPECT_EQ(request.kind, c.kind) << c.text;
        EXPECT_EQ(request.path, c.path) << c.text;
    }
}

// A client socket with an address of its own, so that it can be answered.
class Client {
  public:
    explicit Client(const fs::path& server) : m_server(server) {
        m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un own{};
        // Without a name of its own the client would give the server no address to send the reply
        // to.
        own.sun_family = AF_UNIX;
        // Abstract address: autobind.
        bind(m_fd, reinterpret_cast<sockaddr*>(&own), sizeof(sa_family_t));
    }
    ~Client() { close(m_fd); }
    int fd() const { return m_fd; }

    bool Send(const std::string& text) const {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The zeroed address and the copy limit of one less than sun_path keep the name
        // NUL-terminated.
        std::strncpy(address.sun_path, m_server.c_str(), sizeof address.sun_path - 1);
        // The result is true only when the whole text went out as one datagram.
        return sendto(m_fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&address),
                      sizeof address) == static_cast<ssize_t>(text.size());
    }
    std::optional<std::string> Answer(int timeout_ms = 2000) const {
        pollfd wait{m_fd, POLLIN, 0};
        // No datagram within timeout_ms, or a poll error, gives nullopt.
        if (poll(&wait, 1, timeout_ms) != 1) return std::nullopt;
        char text[4096];
        // Reads a single datagram into a 4096-byte buffer.
        const ssize_t length = recv(m_fd, text, sizeof text, 0);
        if (length < 0) return std::nullopt;
        return std::string(text, static_cast<std::size_t>(length));
    }

  private:
    fs::path m_server;
    int m_fd = -1;
};

class CaptureControlSocket : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(control.Open(socket_path)); }

    // Serves on a thread of its own while `client` asks.
    std::optional<std::string> Ask(const Client& client, const std::string& request) {
        if (!client.Send(request)) return std::nullopt;
        pollfd wait{control.fd(), POLLIN, 0};
        // Serve runs once, and only if the request arrived within 2 s. Otherwise Answer times out
        // and the result is nullopt, which no expected string equals.
        if (poll(&wait, 1, 2000) == 1) control.Serve(capture);
        return client.Answer();
    }

    peers::TempDir dir{"capture-control"};
    fs::path socket_path = dir / "control.sock";
    PacketCapture capture;
    CaptureControl control;
};

TEST_F(CaptureControlSocket, StartsQueriesAndStopsTheCapture) {
    struct stat facts {};
    ASSERT_EQ(stat(socket_path.c_str(), &facts), 0);
    // Only the owner may read or write the socket file.
    EXPECT_EQ(facts.st_mode & 0777, 0600u);

    Client client(socket_path);
    const std::string file = (dir / "control.cap").string();
    // Before any start, a query answers with an empty string.
    EXPECT_EQ(Ask(client, "query"), "");
    EXPECT_EQ(Ask(client, "start " + file), file);
    EXPECT_TRUE(capture.capturing());
    EXPECT_EQ(Ask(client, "query"), file);
    // Starting writes just the 16-byte file header, since no packet has been recorded.
    EXPECT_EQ(fs::file_size(file), 16u);
    EXPECT_EQ(Ask(client, "stop"), "");
    EXPECT_FALSE(capture.capturing());
    EXPECT_EQ(Ask(client, "query"), "");
}

TEST_F(CaptureControlSocket, RefusesARelativePathAndLeavesTheCaptureAsItWas) {
    Client client(socket_path);
    const std::string file = (dir / "kept.cap").string();
    ASSERT_EQ(Ask(client, "start " + file), file);
    // The refusal neither stops nor replaces the running capture, and nothing is created under the
    // relative name.
    EXPECT_EQ(Ask(client, "start relative.cap"), "refused");
    EXPECT_EQ(Ask(client, "query"), file);
    EXPECT_FALSE(fs::exists("relative.cap"));
}

TEST_F(CaptureControlSocket, IsClosedWithItsFile) {
    // Closing removes the socket file.
    control.Close();
    EXPECT_FALSE(fs::exists(socket_path));
    ASSERT_TRUE(control.Open(socket_path));
    // A live socket at the path stays its owner's.
    CaptureControl second;
    // Open must not take over a path whose socket still has a live owner.
    EXPECT_FALSE(second.Open(socket_path));
    // One whose owner was killed, its file left behind, is replaced.
    control.Close();
    // The child opens the socket and leaves through _exit, which runs no destructors, so the file
    // outlives the process that owned it.
    const pid_t owner = fork();
    if (owner == 0) {
        CaptureControl killed;
        _exit(killed.Open(socket_path) ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(owner, &status, 0), owner);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(fs::exists(socket_path));
    // With no one listening at the path any more, Open binds there anew.
    ASSERT_TRUE(second.Open(socket_path));
    Client client(socket_path);
    ASSERT_TRUE(client.Send("query"));
    pollfd wait{second.fd(), POLLIN, 0};
    ASSERT_EQ(poll(&wait, 1, 2000), 1);
    // The replacement really serves: a query gets the empty answer.
    second.Serve(capture);
    EXPECT_EQ(client.Answer(), "");
}

// Another user: the socket's mode keeps them from sending at all, and when
// they hold a socket connected before they became that user, their requests
// are dropped unanswered.
TEST_F(CaptureControlSocket, AnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // Others may search the folder, so the unprivileged child can reach the socket path and only
    // the socket's own mode stands in its way.
    fs::permissions(dir.path(), fs::perms(0755));
    const std::string file = (dir / "theirs.cap").string();
    int answers[2];
    ASSERT_EQ(pipe(answers), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(answers[0]);
        Client connected(socket_path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
        // This socket is connected while the child is still root, before it gives up its identity.
        const bool connect_ok =
            connect(connected.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // The group is dropped before the user, since an unprivileged user could no longer change
        // it. A failure of either ends the child with status 3.
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(3);
        Client stranger(socket_path);
        // 1: a plain send was let through; 2: the connected one failed.
        char outcome = stranger.Send("stop") ? '1' : '0';
        if (!connect_ok ||
            send(connected.fd(), ("start " + file).c_str(), file.size() + 6, 0) < 0) {
            outcome = '2';
        }
        // The first byte reports both sends; the parent reads it before serving anything.
        ssize_t written = write(answers[1], &outcome, 1);
        (void)written;
        // Any answer would reach the connected socket.
        const std::optional<std::string> answer = connected.Answer(1500);
        // 'A' means an answer came within 1.5 s, 'N' that none did.
        outcome = answer ? 'A' : 'N';
        written = write(answers[1], &outcome, 1);
        _exit(0);
    }
    close(answers[1]);
    Client owner(socket_path);
    ASSERT_EQ(Ask(owner, "start " + (dir / "mine.cap").string()), (dir / "mine.cap").string());
    char outcome = 0;
    ASSERT_EQ(read(answers[0], &outcome, 1), 1);
    EXPECT_EQ(outcome, '0') << "1: the socket's mode let another user send; 2: no send at all";
    // Serve whatever the stranger got through.
    pollfd wait{control.fd(), POLLIN, 0};
    // Any request of the stranger's that got through is handled here, and the test expects it to
    // go unanswered.
    if (poll(&wait, 1, 1000) == 1) control.Serve(capture);
    ASSERT_EQ(read(answers[0], &outcome, 1), 1);
    EXPECT_EQ(outcome, 'N');
    close(answers[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // The stranger's start neither replaced the owner's capture nor created their file.
    EXPECT_EQ(capture.Path(), (dir / "mine.cap").string());
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace telvane::capture
