/*
 * Creates named network namespaces for a test and deletes them when the owner is destroyed.
 * Commands run inside a namespace through "ip -n". Sysctls are read and written by moving the
 * current thread into the namespace for one call with InNamespace.
 */
#include "peers/netns.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace peers {
namespace {

bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

TestNamespaces::~TestNamespaces() {
    // Deleting a namespace deletes its veth ends, and with them their peers.
    for (const std::string& name : m_names) Run("ip netns del " + name);
}

std::string TestNamespaces::Add(const std::string& short_name) {
    // The process id in the name keeps test programs that run at the same time from colliding.
    const std::string name = "tv" + short_name + "-" + std::to_string(getpid());
    if (!Run("ip netns add " + name)) return {};
    m_names.push_back(name);
    // The name is already recorded, so a namespace whose loopback fails to come up is still
    // deleted on destruction.
    if (!Ip(name, "link set lo up")) return {};
    return name;
}

bool TestNamespaces::Ip(const std::string& ns, const std::string& arguments) {
    return Run("ip -n " + ns + " " + arguments);
}

bool TestNamespaces::Sysctl(const std::string& ns, const std::string& key,
                            const std::string& value) {
    InNamespace inside(ns);
    if (!inside.entered()) return false;
    std::ofstream file("/proc/sys/" + key);
    file << value << "\n";
    file.flush();
    // Flushing first makes a value the kernel rejects show up as a failed stream.
    return static_cast<bool>(file);
}

std::string TestNamespaces::ReadSysctl(const std::string& ns, const std::string& key) {
    InNamespace inside(ns);
    if (!inside.entered()) return {};
    std::ifstream file("/proc/sys/" + key);
    std::string line;
    std::getline(file, line);
    return line;
}

InNamespace::InNamespace(const std::string& ns) {
    // setns moves only the calling thread, so the thread's own namespace is saved here and the
    // destructor can return exactly to it.
    m_original = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    m_entered = m_original >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) close(target);
}

InNamespace::~InNamespace() {
    if (m_entered) setns(m_original, CLONE_NEWNET);
    if (m_original >= 0) close(m_original);
}

}  // namespace peers
