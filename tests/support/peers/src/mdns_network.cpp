/*
 * Sets up a private network and mount namespace with its own D-Bus system bus and Avahi daemon, so
 * tests can publish and browse mDNS services apart from the machine's own.
 * EnterPrivateLocalNetwork must come first. It moves the process into new namespaces, puts a fresh
 * tmpfs on /run where the bus socket lives, and adds a veth pair carrying the mDNS address.
 * MdnsNetwork then starts dbus-daemon, waits until its socket accepts connections, and only then
 * starts avahi-daemon, which needs the bus. Publish keeps each announced service alive as a child
 * process, and Instances lists what avahi-browse reports.
 */
#include "peers/mdns_network.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "peers/template.h"

namespace peers {
namespace {

constexpr const char* kBusSocket = "/run/dbus/system_bus_socket";

bool Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// This is the readiness test: it is true once something accepts a connection on the bus socket.
bool BusAnswers() {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, kBusSocket, sizeof address.sun_path - 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

std::string EnterOnce() {
    // An empty string means success; any other value is the reason the namespaces could not be set
    // up.
    if (geteuid() != 0) return "network and mount namespaces need root";
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        return std::string("cannot create namespaces: ") + std::strerror(errno);
    // Before any mount: nothing mounted here may reach the machine's tree.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    // A private /run hides the machine's own bus socket and daemon folders, so the daemons started
    // later create theirs here.
    if (mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
        return std::string("cannot mount a private /run: ") + std::strerror(errno);
    if (mkdir("/run/dbus", 0755) != 0 || mkdir("/run/avahi-daemon", 0755) != 0)
        return "cannot make the bus and daemon folders";
    const std::string interface = kMdnsInterface;
    if (!Shell("ip link set lo up") ||
        !Shell("ip link add " + interface + " type veth peer name tvmd1") ||
        !Shell("ip addr add " + std::string(kMdnsAddress) + "/24 dev " + interface) ||
        !Shell("ip link set " + interface + " up") || !Shell("ip link set tvmd1 up")) {
        return "cannot build the test network (ip, veth)";
    }
    return {};
}

}  // namespace

std::string EnterPrivateLocalNetwork() {
    // The static runs EnterOnce only once per process and hands the same result to every later
    // call.
    static const std::string result = EnterOnce();
    return result;
}

MdnsNetwork::MdnsNetwork() : m_dir("mdns") {
    WriteFromTemplate("dbus-system.conf.in", {{"SOCKET", kBusSocket}}, m_dir / "bus.conf");
    WriteFromTemplate("avahi-daemon.conf.in",
                      {{"HOST_NAME", kMdnsHostName}, {"INTERFACE", kMdnsInterface}},
                      m_dir / "avahi-daemon.conf");
    m_bus.Start({"dbus-daemon", "--config-file=" + (m_dir / "bus.conf").string(), "--nofork",
                 "--nopidfile", "--nosyslog"},
                m_dir / "dbus.log");
    if (!m_bus.WaitUntil(BusAnswers, std::chrono::seconds(5)))
        throw std::runtime_error("dbus-daemon did not start:\n" + m_bus.Log());
    m_daemon.Start({"avahi-daemon", "--file=" + (m_dir / "avahi-daemon.conf").string(),
                    "--no-drop-root", "--no-chroot", "--no-rlimits", "--no-proc-title"},
                   m_dir / "avahi.log");
    const auto started = [this] {
        return m_daemon.Log().find("Server startup complete") != std::string::npos;
    };
    if (!m_daemon.WaitUntil(started, std::chrono::seconds(10)))
        throw std::runtime_error("avahi-daemon did not start:\n" + m_daemon.Log());
}

// The daemons stop in reverse order of start, Avahi before the bus it uses.
MdnsNetwork::~MdnsNetwork() {
    m_daemon.Stop();
    m_bus.Stop();
}

std::unique_ptr<ChildProcess> MdnsNetwork::Publish(const std::string& instance,
                                                   const std::string& type, int port,
                                                   const std::vector<std::string>& txt) {
    std::vector<std::string> argv = {"avahi-publish", "-s", instance, type, std::to_string(port)};
    // Any arguments after the port are the TXT records.
    argv.insert(argv.end(), txt.begin(), txt.end());
    auto process = std::make_unique<ChildProcess>();
    process->Start(argv, m_dir / ("publish-" + instance + ".log"));
    const auto established = [&] {
        return process->Log().find("Established under name") != std::string::npos;
    };
    if (!process->WaitUntil(established, std::chrono::seconds(10)))
        throw std::runtime_error("avahi-publish did not establish " + instance + ":\n" +
                                 process->Log());
    // The service stays announced while the returned process runs.
    return process;
}

std::vector<std::string> MdnsNetwork::Instances(const std::string& type) const {
    RequireSafeWord(type, "service type");
    std::vector<std::string> names;
    // -p: one line a service, fields split by ';'; -t: ends once all known
    // have been listed; -k: names as announced.
    FILE* pipe = popen(("avahi-browse -p -t -k " + type + " 2>/dev/null").c_str(), "r");
    if (!pipe) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        // "+;interface;protocol;name;type;domain"
        std::vector<std::string> fields;
        std::string field;
        for (const char* c = line; *c && *c != '\n'; ++c) {
            if (*c == ';') {
                fields.push_back(field);
                field.clear();
            } else {
                field.push_back(*c);
            }
        }
        fields.push_back(field);
        // Only "+" lines, which announce a service, are counted, and the name is the fourth field.
        // For example, "+;eth0;IPv4;Desk;_ipp._tcp;local" gives "Desk".
        if (fields.size() >= 6 && fields[0] == "+") names.push_back(fields[3]);
    }
    pclose(pipe);
    return names;
}

}  // namespace peers
