/*
 * Runs dnsmasq as a child process that answers only for the A and SRV records in the options, on a
 * given or chosen port. The constructor calls StartOnce repeatedly: each call writes a hosts file,
 * builds the dnsmasq command line, starts it through ChildProcess and waits up to five seconds for
 * the UDP port to be bound. StartOnce returns an empty string on success and otherwise the log,
 * which the constructor checks for a port clash before trying a new port.
 */
#include "peers/dns_server.h"

#include <arpa/inet.h>

#include <cctype>
#include <chrono>
#include <set>
#include <stdexcept>

#include "peers/net.h"

namespace peers {
namespace {

// Only non-empty names made of letters, digits, '.', '-' and '_' pass; anything else throws, which
// also keeps commas, spaces and line ends out of the hosts file and the --srv-host argument.
void RequireName(const std::string& name) {
    bool ok = !name.empty();
    for (unsigned char c : name) ok = ok && (std::isalnum(c) || c == '.' || c == '-' || c == '_');
    if (!ok) throw std::invalid_argument("bad DNS name: " + name);
}

// Text after the last dot, e.g. "sip.example.test" gives "test"; a name with no dot is returned
// whole.
std::string Domain(const std::string& name) {
    auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

}  // namespace

DnsServer::DnsServer(DnsOptions options) : m_options(std::move(options)), m_dir("dns") {
    // dnsmasq serves UDP and TCP on its port; a chosen port taken by someone
    // else before dnsmasq binds it makes another one be chosen.
    const bool choose_port = m_options.port == 0;
    // At most three attempts, and a retry only when the port was chosen here and the log reports
    // it "in use"; any other failure throws at once.
    for (int attempt = 1;; ++attempt) {
        if (choose_port) m_options.port = FreePortBlock(1, m_options.ip);
        std::string log = StartOnce();
        if (log.empty()) return;
        if (!(choose_port && attempt < 3 && log.find("in use") != std::string::npos))
            throw std::runtime_error("dnsmasq did not start:\n" + log);
    }
}

std::string DnsServer::StartOnce() {
    std::string hosts;
    std::set<std::string> domains;
    // Each record becomes one "address name" line, and the address must parse as an IPv4 literal.
    for (const auto& [name, address] : m_options.a_records) {
        RequireName(name);
        in_addr a{};
        if (inet_pton(AF_INET, address.c_str(), &a) != 1)
            throw std::invalid_argument("not an IPv4 literal: " + address);
        hosts += address + " " + name + "\n";
        domains.insert(Domain(name));
    }
    // Rewritten on every attempt, so the file always matches the current options.
    WriteFile(m_dir / "hosts", hosts);
    // With /dev/null as config, no resolv.conf and no system hosts, only the records given here
    // are served; queries are logged to stdout, which ChildProcess sends to the log file.
    std::vector<std::string> argv = {"dnsmasq",
                                     "--keep-in-foreground",
                                     "--conf-file=/dev/null",
                                     "--no-resolv",
                                     "--no-hosts",
                                     "--addn-hosts=" + (m_dir / "hosts").string(),
                                     "--listen-address=" + m_options.ip,
                                     "--bind-interfaces",
                                     "--port=" + std::to_string(m_options.port),
                                     "--pid-file=" + (m_dir / "dnsmasq.pid").string(),
                                     "--user=root",
                                     "--group=root",
                                     "--log-queries",
                                     "--log-facility=-",
                                     "--cache-size=0"};
    for (const auto& s : m_options.srv) {
        RequireName(s.service);
        RequireName(s.target);
        domains.insert(Domain(s.service));
        argv.push_back("--srv-host=" + s.service + "," + s.target + "," + std::to_string(s.port) +
                       "," + std::to_string(s.priority) + "," + std::to_string(s.weight));
    }
    // Authoritative for these domains: unknown names get NXDOMAIN at once.
    for (const auto& d : domains) argv.push_back("--local=/" + d + "/");
    auto log_file = m_dir / "dnsmasq.log";
    // The log is opened for appending, so it is removed first and a failed attempt's log holds
    // only that attempt's output.
    std::filesystem::remove(log_file);
    m_process.Start(argv, log_file, m_dir.path());
    const std::string ip = m_options.ip;
    const uint16_t port = m_options.port;
    if (m_process.WaitUntil([&] { return UdpPortBound(ip, port); }, std::chrono::seconds(5)))
        return {};
    std::string log = m_process.Log();
    m_process.Stop();
    // "no output" keeps a failed start from returning an empty string, which the constructor would
    // take as success.
    return log.empty() ? "no output" : log;
}

DnsServer::~DnsServer() {
    Stop();
}

}  // namespace peers
