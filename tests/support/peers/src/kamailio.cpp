/*
 * Starts Kamailio as a child process with a config built from a template plus -A defines, retrying
 * on a fresh port when a chosen one was taken. StartOnce writes kamailio.cfg (and tls.cfg when TLS
 * is on), launches Kamailio and waits until its UDP port is bound and it answers a SIP OPTIONS
 * probe. Rpc runs kamcmd against the control socket named in the config; Contacts and
 * ParseTimingLog pull fields out of text with regular expressions.
 */
#include "peers/kamailio.h"

#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <stdexcept>

#include "peers/net.h"
#include "peers/sip_probe.h"
#include "peers/template.h"

namespace peers {
namespace {

// Rejecting quotes, backslashes and line ends keeps a value from closing the quoted define early
// or spanning lines.
std::string Quoted(const std::string& text) {
    if (text.find_first_of("\"\\\r\n") != std::string::npos)
        throw std::invalid_argument("quote, backslash or line end in a Kamailio define");
    return "\"" + text + "\"";
}

// One line per user, in map order, setting $var(password) when the From user matches; both words
// are checked first because they are pasted into double quotes in the config.
std::string PasswordRoute(const std::map<std::string, std::string>& users) {
    std::string route;
    for (const auto& [user, password] : users) {
        RequireSafeWord(user, "user name");
        RequireSafeWord(password, "password");
        route += "\tif ($fU == \"" + user + "\") { $var(password) = \"" + password + "\"; }\n";
    }
    return route;
}

// True if any reply comes back within 100 ms.
bool AnswersOptions(SipProbe& probe, const std::string& ip, uint16_t port) {
    SipRequest options{
        .method = "OPTIONS", .uri = "sip:" + ip + ":" + std::to_string(port), .from_user = "probe"};
    return probe.Send(options, ip, port, std::chrono::milliseconds(100)).has_value();
}

// Each argument is wrapped in single quotes for the shell and stderr is merged into the output;
// the exit status from pclose is ignored.
std::string RunCapture(const std::vector<std::string>& argv) {
    std::string cmd;
    for (const auto& a : argv) cmd += "'" + a + "' ";
    cmd += "2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + argv.front());
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
    return out;
}

}  // namespace

Kamailio::Kamailio(KamailioOptions options, std::chrono::milliseconds timeout)
    : m_options(std::move(options)), m_dir("kamailio") {
    // A port chosen here can be taken by someone else before Kamailio binds
    // it; then another one is chosen.
    const bool choose_port = m_options.port == 0;
    // At most three attempts, retrying only when the port was chosen here and the log says the
    // address is in use.
    for (int attempt = 1;; ++attempt) {
        if (choose_port) m_options.port = FreeUdpPort(m_options.ip);
        std::string log = StartOnce(timeout);
        if (log.empty()) return;
        if (!(choose_port && attempt < 3 &&
              log.find("Address already in use") != std::string::npos))
            throw std::runtime_error("kamailio did not start:\n" +
                                     log.substr(log.size() > 3000 ? log.size() - 3000 : 0));
    }
}

std::string Kamailio::StartOnce(std::chrono::milliseconds timeout) {
    auto cfg = m_dir / "kamailio.cfg";
    // Any TCP or TLS port turns on TCP in the core; a TLS port also enables TLS.
    const bool stream = m_options.tcp_port || m_options.tls_port;
    std::string listen;
    if (m_options.tcp_port)
        listen += "listen=tcp:" + m_options.ip + ":" + std::to_string(m_options.tcp_port) + "\n";
    if (m_options.tls_port)
        listen += "listen=tls:" + m_options.ip + ":" + std::to_string(m_options.tls_port) + "\n";
    std::string tls_module;
    if (m_options.tls_port) {
        const auto tls_cfg = m_dir / "tls.cfg";
        // The server side takes TLSv1.2 or later and neither asks for nor checks client
        // certificates; the certificate and key paths are inserted as given.
        WriteFile(tls_cfg,
                  "[server:default]\nmethod = TLSv1.2+\nverify_certificate = no\n"
                  "require_certificate = no\ncertificate = " +
                      m_options.tls_certificate + "\nprivate_key = " + m_options.tls_key +
                      "\n\n[client:default]\nverify_certificate = no\n"
                      "require_certificate = no\n");
        tls_module =
            "loadmodule \"tls.so\"\nmodparam(\"tls\", \"config\", \"" + tls_cfg.string() + "\")\n";
    }
    WriteFromTemplate("kamailio.cfg.in",
                      {{"STREAM_CORE", stream ? std::string("disable_tcp=no") +
                                                    (m_options.tls_port ? "\nenable_tls=yes" : "")
                                              : "disable_tcp=yes"},
                       {"STREAM_LISTEN", listen},
                       {"TLS_MODULE", tls_module},
                       {"IP", m_options.ip},
                       {"PORT", std::to_string(m_options.port)},
                       {"CTL_SOCKET", (m_dir / "ctl.sock").string()},
                       {"PASSWORDS", PasswordRoute(m_options.users)},
                       {"FR_TIMER", std::to_string(m_options.fr_timer_ms)},
                       {"FR_INV_TIMER", std::to_string(m_options.fr_inv_timer_ms)}},
                      cfg);
    // -DD keeps Kamailio in the foreground so ChildProcess holds its main process, -E sends its
    // log to stderr and so into the log file, and -m/-M set its shared and private memory sizes.
    std::vector<std::string> argv = {"kamailio",
                                     "-f",
                                     cfg.string(),
                                     "-P",
                                     (m_dir / "kamailio.pid").string(),
                                     "-Y",
                                     m_dir.path().string(),
                                     "-DD",
                                     "-E",
                                     "-m",
                                     "32",
                                     "-M",
                                     "4"};
    std::vector<std::string> defines = {
        "REALM=" + Quoted(m_options.realm),
        "SERVER_HEADER=" + Quoted("Server: " + m_options.server),
        "SERVER_HEADER_UA=" + Quoted("User-Agent: " + m_options.server)};
    // Only a nonzero fail_code adds the failure defines.
    if (m_options.fail_code) {
        defines.push_back("FAIL_CODE=" + std::to_string(m_options.fail_code));
        defines.push_back("FAIL_REASON=" + Quoted(m_options.fail_reason));
    }
    if (m_options.timing_log) defines.push_back("TIMING_LOG");
    // Each define is passed as its own "-A" pair.
    for (const auto& d : defines) argv.insert(argv.end(), {"-A", d});
    auto log_file = m_dir / "kamailio.log";
    // Removed first so a failed attempt returns only its own log.
    std::filesystem::remove(log_file);
    m_process.Start(argv, log_file, m_dir.path());
    const std::string ip = m_options.ip;
    const uint16_t port = m_options.port;
    SipProbe probe(ip);
    // A bound port alone is not enough; Kamailio must also answer SIP before the start counts,
    // within the caller's timeout.
    if (m_process.WaitUntil(
            [&] { return UdpPortBound(ip, port) && AnswersOptions(probe, ip, port); }, timeout))
        return {};
    std::string log = m_process.Log();
    m_process.Stop();
    return log.empty() ? "no output" : log;
}

Kamailio::~Kamailio() {
    Stop();
}

// After 300 ms, ChildProcess::Stop kills the whole process group.
void Kamailio::Stop() {
    // A normal stop takes a few milliseconds, but one asked for while its
    // workers are still starting can hang; it holds nothing worth waiting for.
    m_process.Stop(std::chrono::milliseconds(300));
}

std::string Kamailio::hostport() const {
    return m_options.ip + ":" + std::to_string(m_options.port);
}

std::string Kamailio::Rpc(const std::vector<std::string>& command) {
    std::vector<std::string> argv = {"kamcmd", "-s", "unix:" + (m_dir / "ctl.sock").string()};
    for (const auto& c : command) {
        // A single quote would end the shell quoting RunCapture puts around each argument.
        if (c.find('\'') != std::string::npos) throw std::invalid_argument("quote in RPC argument");
        argv.push_back(c);
    }
    return RunCapture(argv);
}

std::vector<std::string> Kamailio::Contacts(const std::string& user) {
    RequireSafeWord(user, "user name");
    std::string out = Rpc({"ul.lookup", "location", "s:" + user});
    std::vector<std::string> contacts;
    // Each "Address:" line in the kamcmd output yields the word after it.
    static const std::regex kAddress(R"(Address:\s*(\S+))");
    for (std::sregex_iterator it(out.begin(), out.end(), kAddress), end; it != end; ++it)
        contacts.push_back((*it)[1].str());
    return contacts;
}

// Matches lines of the form "timing SEC.USEC word word number word"; the time becomes
// microseconds, e.g. "timing 12.000345" gives 12000345, and the other four fields follow in order.
std::vector<KamailioTiming> ParseTimingLog(const std::string& log) {
    static const std::regex kLine(R"(timing (\d+)\.(\d{6}) (\S+) (\S+) (\d+) (\S+))");
    std::vector<KamailioTiming> timings;
    for (std::sregex_iterator it(log.begin(), log.end(), kLine), end; it != end; ++it) {
        const auto& match = *it;
        timings.push_back({std::stoll(match[1].str()) * 1000000 + std::stoll(match[2].str()),
                           match[3].str(), match[4].str(), std::stoi(match[5].str()),
                           match[6].str()});
    }
    return timings;
}

}  // namespace peers
