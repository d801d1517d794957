/*
 * Runs a Python SIP service stub as a test peer and drives it over a line-based JSON control
 * connection. ServiceStubConfig turns the options into the stub's JSON config. The constructor
 * picks ports, writes that config, starts the script, and waits until the control port accepts a
 * connection and a ping reports our SIP port; if a port was taken in between, it retries with new
 * ports. After that, each setter sends one command line through Control, which returns the first
 * answer line, and Checked rejects any answer whose "ok" field is not true.
 */
#include "peers/service_stub.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

#include "peers/baresip.h"
#include "peers/net.h"
#include "peers/template.h"

namespace peers {
namespace {

using Clock = std::chrono::steady_clock;

std::string Json(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        // Control characters are dropped rather than escaped.
        if (static_cast<unsigned char>(c) < 0x20) continue;
        out += c;
    }
    return out + "\"";
}

std::string Json(bool v) {
    return v ? "true" : "false";
}

// Numbers go through a stream. For strings and bools the overloads above win, because a
// non-template is preferred on an exact match.
template <typename T>
std::string Json(T v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

std::string AccountJson(const StubAccount& a) {
    return "{\"pin\":" + Json(a.pin) + ",\"balance\":" + Json(a.balance) +
           ",\"currency\":" + Json(a.currency) + ",\"display_mask\":" + Json(a.display_mask) +
           ",\"status\":" + Json(a.status) + ",\"plan_type\":" + Json(a.plan_type) +
           ",\"caller_name\":" + Json(a.caller_name) + ",\"caller_id\":" + Json(a.caller_id) +
           ",\"messages\":{\"waiting\":" + Json(a.messages_waiting) +
           ",\"new\":" + Json(a.new_messages) + ",\"old\":" + Json(a.old_messages) +
           "},\"ucf\":" + Json(a.ucf) + "}";
}

std::string RateJson(const StubRate& r) {
    // A numeric time_left is written bare, so "120" becomes 120, while an empty value or "MAX"
    // stays a JSON string.
    bool numeric = !r.time_left.empty() && r.time_left != "MAX";
    return "{\"time_left\":" + (numeric ? r.time_left : Json(r.time_left)) +
           ",\"plan\":" + Json(r.plan) + ",\"init_interval\":" + Json(r.init_interval) +
           ",\"init_rate\":" + Json(r.init_rate) + ",\"incr_interval\":" + Json(r.incr_interval) +
           ",\"incr_rate\":" + Json(r.incr_rate) + ",\"e164code\":" + Json(r.e164code) +
           ",\"country\":" + Json(r.country) + ",\"isocode\":" + Json(r.isocode) + "}";
}

std::string ListJson(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + Json(items[i]);
    return out + "]";
}

}  // namespace

std::string ServiceStubConfig(const ServiceStubOptions& o, uint16_t control_port) {
    std::string accounts;
    for (const auto& [name, account] : o.accounts)
        accounts += (accounts.empty() ? "" : ",") + Json(name) + ":" + AccountJson(account);
    std::string upstream = "null";
    if (!o.upstream.empty()) {
        auto colon = o.upstream.rfind(':');
        upstream = "{\"ip\":" + Json(o.upstream.substr(0, colon)) +
                   ",\"port\":" + o.upstream.substr(colon + 1) + "}";
    }
    std::string failure = "null";
    if (!o.failure.empty())
        failure = "{\"mode\":" + Json(o.failure) + ",\"methods\":" +
                  (o.failure_methods.empty() ? "null" : ListJson(o.failure_methods)) + "}";
    std::string stream = "null";
    // The stream block is written only when a TCP or TLS port is set; otherwise it is null.
    if (o.tcp_port || o.tls_port)
        stream = "{\"tcp_port\":" + Json(o.tcp_port) + ",\"tls_port\":" + Json(o.tls_port) +
                 ",\"certificate\":" + Json(o.tls_certificate) + ",\"key\":" + Json(o.tls_key) +
                 "}";
    return "{\"listen\":{\"ip\":" + Json(o.ip) + ",\"port\":" + Json(o.port) +
           "},\"control_port\":" + Json(control_port) + ",\"upstream\":" + upstream +
           ",\"realm\":" + Json(o.realm) + ",\"server\":" + Json(o.server) +
           ",\"rate_header\":" + Json(o.rate_header) + ",\"accounts\":{" + accounts +
           "},\"rate\":" + RateJson(o.rate) + ",\"failure\":" + failure + ",\"stream\":" + stream +
           "}\n";
}

ServiceStub::ServiceStub(ServiceStubOptions options, std::chrono::milliseconds timeout)
    : m_options(std::move(options)), m_dir("service-stub") {
    // Ports chosen here can be taken by someone else before the stub binds
    // them; then others are chosen.
    const bool choose_port = m_options.port == 0;
    for (int attempt = 1;; ++attempt) {
        if (choose_port) m_options.port = FreeUdpPort(m_options.ip);
        m_control_port = FreeTcpPort(m_options.ip);
        std::string log = StartOnce(timeout);
        if (log.empty()) return;
        // Only an "in use" failure is retried, for at most three attempts in all; any other
        // failure throws at once.
        if (attempt >= 3 || log.find("in use") == std::string::npos)
            throw std::runtime_error("service stub did not start:\n" + log);
    }
}

std::string ServiceStub::StartOnce(std::chrono::milliseconds timeout) {
    auto config = m_dir / "stub.json";
    WriteFile(config, ServiceStubConfig(m_options, m_control_port));
    auto log_file = m_dir / "stub.log";
    // Removing the old log gives each attempt a fresh log file.
    std::filesystem::remove(log_file);
    m_process.Start({PEERS_PYTHON3, ServiceStubScript().string(), config.string()}, log_file,
                    m_dir.path());
    bool ready = m_process.WaitUntil(
        [&] {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(m_control_port);
            inet_pton(AF_INET, m_options.ip.c_str(), &sa.sin_addr);
            if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
                // The connected socket stays open as the control connection for every later
                // command.
                m_control = fd;
                return true;
            }
            close(fd);
            return false;
        },
        timeout);
    // The control port answering is only ready when it is our stub's.
    if (ready &&
        JsonField(Control("{\"cmd\":\"ping\"}"), "sip_port") == std::to_string(m_options.port))
        return {};
    std::string log = m_process.Log();
    Stop();
    // Returning "no output" keeps a failed start from returning the empty string that means
    // success.
    return log.empty() ? "no output" : log;
}

ServiceStub::~ServiceStub() {
    Stop();
}

void ServiceStub::Stop() {
    if (m_control >= 0) close(m_control);
    // Setting it to -1 makes later Control calls throw and lets a second Stop skip the close.
    m_control = -1;
    m_process.Stop();
}

std::string ServiceStub::hostport() const {
    return m_options.ip + ":" + std::to_string(m_options.port);
}

std::string ServiceStub::Control(const std::string& json) {
    std::string line = json + "\n";
    // With MSG_NOSIGNAL, a dead stub becomes an error here instead of a SIGPIPE.
    if (m_control < 0 || send(m_control, line.data(), line.size(), MSG_NOSIGNAL) !=
                             static_cast<ssize_t>(line.size()))
        throw std::runtime_error("service stub control socket closed");
    auto deadline = Clock::now() + std::chrono::seconds(5);
    for (;;) {
        // Any bytes after the first newline stay in m_buffer for the next call's answer.
        auto nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            std::string answer = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            return answer;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{m_control, POLLIN, 0};
        // The 5 s deadline covers the whole answer, not each read.
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            throw std::runtime_error("service stub did not answer " + json);
        char buf[65536];
        ssize_t n = recv(m_control, buf, sizeof buf, 0);
        // recv returning 0 means the stub closed the connection.
        if (n <= 0) throw std::runtime_error("service stub control socket closed");
        m_buffer.append(buf, static_cast<size_t>(n));
    }
}

namespace {

std::string Checked(const std::string& answer) {
    if (JsonField(answer, "ok") != "true") throw std::runtime_error("service stub: " + answer);
    return answer;
}

}  // namespace

void ServiceStub::SetFailure(const std::string& mode, const std::vector<std::string>& methods) {
    Checked(Control("{\"cmd\":\"set_failure\",\"mode\":" + (mode.empty() ? "null" : Json(mode)) +
                    ",\"methods\":" + (methods.empty() ? "null" : ListJson(methods)) + "}"));
}

void ServiceStub::SetBalance(const std::string& account, long balance) {
    Checked(Control("{\"cmd\":\"set_account\",\"account\":" + Json(account) +
                    ",\"fields\":{\"balance\":" + Json(balance) + "}}"));
}

int ServiceStub::Notify(const std::string& account, const std::string& event) {
    auto answer = Checked(Control("{\"cmd\":\"notify\",\"account\":" + Json(account) +
                                  ",\"event\":" + Json(event) + "}"));
    // The "sent" field holds the number of notifications the stub reports it sent.
    return std::stoi(JsonField(answer, "sent"));
}

void ServiceStub::NotifyOutOfDialog(const std::string& account, const std::string& event,
                                    const std::string& target, bool stranger) {
    Checked(Control("{\"cmd\":\"notify_out_of_dialog\",\"account\":" + Json(account) +
                    ",\"event\":" + Json(event) + ",\"target\":" + Json(target) +
                    ",\"stranger\":" + Json(stranger) + "}"));
}

std::string ServiceStub::Events(bool clear) {
    std::string answer = Checked(
        Control(std::string("{\"cmd\":\"events\",\"clear\":") + (clear ? "true" : "false") + "}"));
    auto start = answer.find("\"events\":");
    if (start == std::string::npos) return "[]";
    start += 9;
    // Returns the raw JSON after "events": up to the answer's last brace. For example,
    // {"ok":true,"events":[{"a":1}]} gives [{"a":1}].
    return answer.substr(start, answer.rfind('}') - start);
}

}  // namespace peers
