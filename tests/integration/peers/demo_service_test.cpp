/*
 * Checks that the demo service's far-end baresip process takes no control commands from other
 * programs on the machine. After the demo signals ready, /proc is walked to find its single
 * baresip descendant. That process's socket inodes are matched against the IPv4 TCP table to learn
 * its listening ports. Each port is then sent a netstring-framed JSON command, and a reply holding
 * a "response" key would mark a control socket.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "peers/child_process.h"
#include "peers/net.h"
#include "peers/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Every process below `root` (children, grandchildren ...).
std::vector<pid_t> Descendants(pid_t root) {
    // Every process's parent is read in one pass first, so the tree walk below opens no more
    // files.
    std::vector<std::pair<pid_t, pid_t>> parents;  // pid, ppid
    DIR* proc = opendir("/proc");
    for (dirent* e; proc && (e = readdir(proc));) {
        // Entries whose names are not numbers parse to 0 and are skipped.
        pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The name in parentheses may hold spaces or ')', so fields are read after the last ')':
        // skipping ") " leaves the state letter, then the parent pid. A process gone since readdir
        // yields an empty line and is skipped.
        auto close_paren = line.rfind(')');
        if (close_paren == std::string::npos) continue;
        std::istringstream rest(line.substr(close_paren + 2));
        char state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        parents.emplace_back(pid, ppid);
    }
    if (proc) closedir(proc);
    // Breadth-first over the snapshot: found grows while it is scanned, hence the index loop. The
    // root is dropped at the end so only descendants remain.
    std::vector<pid_t> found{root};
    for (size_t i = 0; i < found.size(); ++i)
        for (auto [pid, ppid] : parents)
            if (ppid == found[i]) found.push_back(pid);
    found.erase(found.begin());
    return found;
}

// The kernel cuts comm names to 15 characters, which "baresip" fits within.
std::string Command(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The TCP ports on which `pid` listens (IPv4).
std::set<uint16_t> ListeningTcpPorts(pid_t pid) {
    std::set<std::string> inodes;
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& fd : std::filesystem::directory_iterator(fds)) {
        std::error_code ec;
        auto target = std::filesystem::read_symlink(fd.path(), ec).string();
        // Links read like "socket:[12345]"; substr(8, 14 - 9) strips the eight-character prefix
        // and the closing bracket, leaving "12345" to match the inode column below.
        if (!ec && target.rfind("socket:[", 0) == 0)
            inodes.insert(target.substr(8, target.size() - 9));
    }
    std::set<uint16_t> ports;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // header
    while (std::getline(table, line)) {
        std::istringstream row(line);
        std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
        row >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >>
            inode;
        // State 0A is listening. The local field is hex address:port, so "0100007F:13C4" yields
        // port 0x13C4 = 5060.
        if (state == "0A" && inodes.count(inode))
            ports.insert(
                static_cast<uint16_t>(std::stoul(local.substr(local.find(':') + 1), nullptr, 16)));
    }
    return ports;
}

// Returns a connected socket the caller must close, or -1 when either socket or connect fails.
int ConnectLoopback(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// Whether something on 127.0.0.1:port takes a command as baresip's control
// socket does: a netstring of JSON, answered with a response.
bool TakesControlCommands(uint16_t port) {
    int fd = ConnectLoopback(port);
    if (fd < 0) return false;
    std::string command = R"({"command":"reginfo","params":"","token":"probe"})";
    // Netstring framing is length, colon, payload and comma, as in "3:abc,".
    std::string frame = std::to_string(command.size()) + ":" + command + ",";
    std::string reply;
    // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE in the test process.
    if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size())) {
        pollfd p{fd, POLLIN, 0};
        char buf[4096];
        ssize_t n;
        // Collects until a second passes with nothing to read, the peer closes, or recv fails.
        while (poll(&p, 1, 1000) > 0 && (n = recv(fd, buf, sizeof buf, 0)) > 0)
            reply.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return reply.find("\"response\"") != std::string::npos;
}

// The demo's far end only answers calls: nobody else on the machine can make
// it dial, hang up or report through a control socket.
TEST(DemoService, FarEndTakesNoCommandsFromTheMachine) {
    peers::TempDir dir("demo-service");
    auto ready = dir / "ready";
    peers::ChildProcess demo;
    demo.Start({DEMO_SERVICE, "--port", std::to_string(peers::FreeUdpPort("127.0.0.1")),
                "--ready-file", ready.string()},
               dir / "demo.log");
    ASSERT_TRUE(demo.WaitUntil([&] { return std::filesystem::exists(ready); }, 20s)) << demo.Log();

    std::vector<pid_t> far_ends;
    for (pid_t pid : Descendants(demo.pid()))
        if (Command(pid) == "baresip") far_ends.push_back(pid);
    // Exactly one baresip must exist, or the probes would test the wrong process.
    ASSERT_EQ(far_ends.size(), 1u);
    auto ports = ListeningTcpPorts(far_ends[0]);
    // A non-empty set ensures the loop below probes at least one port.
    EXPECT_FALSE(ports.empty());  // its SIP listeners
    for (uint16_t port : ports) EXPECT_FALSE(TakesControlCommands(port)) << "port " << port;
}

}  // namespace
