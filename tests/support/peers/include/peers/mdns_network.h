#pragma once
// A local network of its own for DNS service discovery tests: a D-Bus
// system bus and avahi-daemon, started inside namespaces that the test
// process enters first, so that nothing is multicast on the machine's
// networks and the machine's own bus and daemon folders are never touched.
//
//   if (auto why = peers::EnterPrivateLocalNetwork(); !why.empty()) GTEST_SKIP() << why;
//   peers::MdnsNetwork network;   // bus and daemon, stopped when it goes
//
// Everything the process starts afterwards (engines in driver processes,
// avahi-publish, avahi-browse) shares the namespaces and so this network.

#include <memory>
#include <string>
#include <vector>

#include "peers/child_process.h"
#include "peers/temp_dir.h"

namespace peers {

// Moves the calling process (root only) into a network namespace with
// loopback and a veth pair, whose end kMdnsInterface has kMdnsAddress/24,
// and a mount namespace whose /run is a fresh tmpfs (the bus socket and the
// daemon's folder live there). Once per process. Empty when done, else the
// reason it cannot be (for a skip).
std::string EnterPrivateLocalNetwork();

inline constexpr const char* kMdnsInterface = "tvmd0";
inline constexpr const char* kMdnsAddress = "10.77.0.1";
// The daemon's host name: services resolve to "tvmdns.local".
inline constexpr const char* kMdnsHostName = "tvmdns";

class MdnsNetwork {
  public:
    // Starts the bus, then the daemon; throws when either does not come up.
    MdnsNetwork();
    ~MdnsNetwork();
    MdnsNetwork(const MdnsNetwork&) = delete;
    MdnsNetwork& operator=(const MdnsNetwork&) = delete;

    // Announces a service with avahi-publish until the process goes;
    // `txt` entries are "key=value" (or a bare key). Throws when it is not
    // established.
    std::unique_ptr<ChildProcess> Publish(const std::string& instance, const std::string& type,
                                          int port, const std::vector<std::string>& txt);
    // The instance names of `type` ("_x._udp") the daemon knows now.
    std::vector<std::string> Instances(const std::string& type) const;

    std::string DaemonLog() const { return m_daemon.Log(); }

  private:
    TempDir m_dir;
    ChildProcess m_bus;
    ChildProcess m_daemon;
};

}  // namespace peers
