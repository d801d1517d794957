#pragma once
// Network namespaces a test makes for itself (it needs root): a chain of
// them joined by veth pairs stands in for the networks between this machine
// and the public one. Nothing in them touches the machine's own interfaces,
// routes or neighbour tables.

#include <string>
#include <vector>

namespace peers {

// Named namespaces (ip netns), named after this process, deleted with
// their links when the object goes.
class TestNamespaces {
  public:
    TestNamespaces() = default;
    ~TestNamespaces();
    TestNamespaces(const TestNamespaces&) = delete;
    TestNamespaces& operator=(const TestNamespaces&) = delete;

    // Makes one, with its loopback up; the full name, empty on failure.
    std::string Add(const std::string& short_name);
    // Runs an ip(8) command inside `ns`: Ip(ns, "addr add ...").
    static bool Ip(const std::string& ns, const std::string& arguments);
    // Writes a sysctl of the namespace, e.g. "net/ipv4/ip_forward".
    static bool Sysctl(const std::string& ns, const std::string& key, const std::string& value);
    static std::string ReadSysctl(const std::string& ns, const std::string& key);

  private:
    std::vector<std::string> m_names;
};

// While it lives, the calling thread and every thread it starts are in
// `ns`; sockets opened before keep their namespace.
class InNamespace {
  public:
    explicit InNamespace(const std::string& ns);
    ~InNamespace();
    InNamespace(const InNamespace&) = delete;
    InNamespace& operator=(const InNamespace&) = delete;
    bool entered() const { return m_entered; }

  private:
    int m_original = -1;
    bool m_entered = false;
};

}  // namespace peers
