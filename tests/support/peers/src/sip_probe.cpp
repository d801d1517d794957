#include "peers/sip_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <stdexcept>

namespace peers {
namespace {

using Clock = std::chrono::steady_clock;

std::string Token() {
    // One per thread: probes run on the test's thread and on helpers of it.
    thread_local std::mt19937_64 rng{std::random_device{}()};
    return std::to_string(rng());
}

std::string Reason(int code) {
    switch (code) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 481:
            return "Call/Transaction Does Not Exist";
        default:
            return "Response";
    }
}

// host and port of a SIP URI inside `text` (name-addr or bare URI).
std::pair<std::string, uint16_t> UriHostPort(const std::string& text) {
    auto start = text.find("sip:");
    std::string uri = text.substr(start == std::string::npos ? 0 : start + 4);
    uri = uri.substr(0, uri.find_first_of(";>?"));
    if (auto at = uri.find('@'); at != std::string::npos) uri = uri.substr(at + 1);
    auto colon = uri.find(':');
    if (colon == std::string::npos) return {uri, 5060};
    return {uri.substr(0, colon), static_cast<uint16_t>(std::stoi(uri.substr(colon + 1)))};
}

std::vector<std::string> SplitList(const std::vector<std::string>& values) {
    std::vector<std::string> out;
    for (const auto& v : values) {
        std::string::size_type pos = 0;
        while (pos < v.size()) {
            auto comma = v.find(',', pos);
            std::string item = v.substr(pos, comma == std::string::npos ? comma : comma - pos);
            auto b = item.find_first_not_of(' ');
            if (b != std::string::npos) out.push_back(item.substr(b));
            if (comma == std::string::npos) break;
            pos = comma + 1;
        }
    }
    return out;
}

}  // namespace

SipProbe::SipProbe(const std::string& ip, uint16_t port) : m_ip(ip) {
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (m_fd < 0 || inet_pton(AF_INET, ip.c_str(), &sa.sin_addr) != 1 ||
        bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        if (m_fd >= 0) close(m_fd);
        throw std::runtime_error("SipProbe cannot bind on " + ip + ":" + std::to_string(port));
    }
    socklen_t len = sizeof sa;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
    m_port = ntohs(sa.sin_port);
}

SipProbe::~SipProbe() {
    if (m_fd >= 0) close(m_fd);
}

void SipProbe::SendRaw(const std::string& text, const std::string& ip, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (inet_pton(AF_INET, ip.c_str(), &sa.sin_addr) != 1)
        throw std::invalid_argument("not an IPv4 literal: " + ip);
    sendto(m_fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

std::optional<ReceivedSip> SipProbe::Receive(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0) return std::nullopt;
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
        char buf[65536];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0) continue;
        auto msg = ParseSip(std::string(buf, static_cast<size_t>(n)));
        if (!msg) continue;  // keep-alives and garbage
        char ip[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
        return ReceivedSip{std::move(*msg), ip, ntohs(from.sin_port)};
    }
}

std::string SipProbe::Build(const SipRequest& r, int cseq, const std::string& call_id,
                            const std::string& from_tag, const std::string& auth_header) {
    std::string host = r.uri.substr(r.uri.find('@') == std::string::npos ? r.uri.find(':') + 1
                                                                         : r.uri.find('@') + 1);
    std::string local = m_ip + ":" + std::to_string(m_port);
    std::string text = r.method + " " + r.uri + " SIP/2.0\r\n";
    text += "Via: SIP/2.0/UDP " + local + ";branch=z9hG4bK" + Token() + ";rport\r\n";
    text += "Max-Forwards: 70\r\n";
    text += "From: <sip:" + r.from_user + "@" + host + ">;tag=" + from_tag + "\r\n";
    text += "To: <" + (r.to_uri.empty() ? r.uri : r.to_uri) + ">\r\n";
    text += "Call-ID: " + call_id + "\r\n";
    text += "CSeq: " + std::to_string(cseq) + " " + r.method + "\r\n";
    text += "Contact: <sip:" + r.from_user + "@" + local + ">\r\n";
    text += "User-Agent: peers-probe\r\n";
    if (!auth_header.empty()) text += auth_header + "\r\n";
    for (const auto& [n, v] : r.headers) text += n + ": " + v + "\r\n";
    if (!r.body.empty()) text += "Content-Type: " + r.content_type + "\r\n";
    text += "Content-Length: " + std::to_string(r.body.size()) + "\r\n\r\n" + r.body;
    return text;
}

std::optional<SipMessage> SipProbe::Send(const SipRequest& request, const std::string& ip,
                                         uint16_t port, std::chrono::milliseconds timeout) {
    std::string call_id = request.call_id.empty() ? Token() + "@" + m_ip : request.call_id;
    std::string tag = Token();
    int cseq = static_cast<int>(++m_counter);
    std::string auth;
    bool answered = false;
    m_provisional.clear();
    m_last = {request, call_id, tag, cseq};
    auto send = [&] {
        std::string text = Build(request, cseq, call_id, tag, auth);
        if (request.method == "INVITE") {
            // CANCEL and the ACK of a failure repeat the INVITE's first line,
            // top Via, From, To, Call-ID and CSeq number.
            std::lock_guard lock(m_cancel_lock);
            m_cancel_text = text.substr(0, text.find("\r\nContact:") + 2);
            m_cancel_ip = ip;
            m_cancel_port = port;
        }
        SendRaw(text, ip, port);
    };
    send();
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        auto in = Receive(left);
        if (!in) return std::nullopt;
        if (in->msg.is_request) {
            m_requests.push_back(std::move(*in));
            continue;
        }
        const SipMessage& r = in->msg;
        if (r.Header("Call-ID") != call_id ||
            r.Header("CSeq") != std::to_string(cseq) + " " + request.method)
            continue;
        if (r.code < 200) {
            m_provisional.push_back(r);
            continue;
        }
        if ((r.code == 401 || r.code == 407) && !request.password.empty() && !answered) {
            answered = true;
            std::string challenge =
                r.Header(r.code == 401 ? "WWW-Authenticate" : "Proxy-Authenticate");
            auth = std::string(r.code == 401 ? "Authorization: " : "Proxy-Authorization: ") +
                   DigestAnswer(challenge, request.method, request.uri, request.from_user,
                                request.password);
            cseq = static_cast<int>(++m_counter);
            m_last.cseq = cseq;
            AckFailure(r);
            send();
            continue;
        }
        if (request.method == "INVITE" && r.code >= 300) AckFailure(r);
        return r;
    }
}

void SipProbe::Answer(const ReceivedSip& request, int code, const std::string& reason) {
    Answer(request, code, reason, AnswerParts{});
}

void SipProbe::Answer(const ReceivedSip& request, int code, const std::string& reason,
                      const AnswerParts& parts) {
    SendRaw(AnswerText(request.msg, code, reason, parts), request.ip, request.port);
}

std::string AnswerText(const SipMessage& m, int code, const std::string& reason,
                       const AnswerParts& parts) {
    std::string text =
        "SIP/2.0 " + std::to_string(code) + " " + (reason.empty() ? Reason(code) : reason) + "\r\n";
    for (const auto& via : m.Headers("Via")) text += "Via: " + via + "\r\n";
    text += "From: " + m.Header("From") + "\r\n";
    std::string to = m.Header("To");
    if (!HeaderParam(to, "tag")) to += ";tag=" + (parts.to_tag.empty() ? Token() : parts.to_tag);
    text += "To: " + to + "\r\n";
    text += "Call-ID: " + m.Header("Call-ID") + "\r\n";
    text += "CSeq: " + m.Header("CSeq") + "\r\n";
    for (const auto& [name, value] : parts.headers) text += name + ": " + value + "\r\n";
    if (!parts.body.empty()) text += "Content-Type: " + parts.content_type + "\r\n";
    text += "Content-Length: " + std::to_string(parts.body.size()) + "\r\n\r\n" + parts.body;
    return text;
}

std::optional<ReceivedSip> SipProbe::NextRequest(std::chrono::milliseconds timeout,
                                                 int answer_code) {
    std::optional<ReceivedSip> got;
    if (!m_requests.empty()) {
        got = std::move(m_requests.front());
        m_requests.pop_front();
    } else {
        auto deadline = Clock::now() + timeout;
        while (!got) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            auto in = Receive(left);
            if (!in) return std::nullopt;
            if (in->msg.is_request) got = std::move(in);
        }
    }
    if (answer_code) Answer(*got, answer_code);
    return got;
}

}  // namespace peers

namespace peers {

std::optional<SipMessage> SipProbe::AwaitFinal(const std::string& call_id, const std::string& cseq,
                                               std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        auto in = Receive(left);
        if (!in) return std::nullopt;
        if (in->msg.is_request) {
            m_requests.push_back(std::move(*in));
            continue;
        }
        if (in->msg.Header("Call-ID") == call_id && in->msg.Header("CSeq") == cseq &&
            in->msg.code >= 200)
            return in->msg;
    }
}

std::optional<SipMessage> SipProbe::SendInDialog(const std::string& method,
                                                 const SipMessage& answer,
                                                 std::chrono::milliseconds timeout) {
    // The route set is the Record-Route list reversed; the remote target is
    // the answer's Contact.
    auto routes = SplitList(answer.Headers("Record-Route"));
    std::reverse(routes.begin(), routes.end());
    std::string target = answer.Header("Contact");
    target = target.substr(target.find('<') + 1);
    target = target.substr(0, target.find('>'));
    auto [ip, port] = UriHostPort(routes.empty() ? target : routes.front());

    int cseq = method == "ACK" ? m_last.cseq : static_cast<int>(++m_counter);
    std::string local = m_ip + ":" + std::to_string(m_port);
    std::string text = method + " " + target + " SIP/2.0\r\n";
    text += "Via: SIP/2.0/UDP " + local + ";branch=z9hG4bK" + Token() + ";rport\r\n";
    text += "Max-Forwards: 70\r\n";
    for (const auto& r : routes) text += "Route: " + r + "\r\n";
    text += "From: " + answer.Header("From") + "\r\n";
    text += "To: " + answer.Header("To") + "\r\n";
    text += "Call-ID: " + m_last.call_id + "\r\n";
    text += "CSeq: " + std::to_string(cseq) + " " + method + "\r\n";
    text += "Content-Length: 0\r\n\r\n";
    SendRaw(text, ip, port);
    if (method == "ACK") return std::nullopt;
    return AwaitFinal(m_last.call_id, std::to_string(cseq) + " " + method, timeout);
}

std::optional<SipMessage> SipProbe::SendAsCallee(
    const ReceivedSip& invite, const std::string& to_tag, const std::string& method,
    const std::vector<std::pair<std::string, std::string>>& headers,
    const std::string& content_type, const std::string& body, std::chrono::milliseconds timeout) {
    const SipMessage& m = invite.msg;
    // The callee's route set is the Record-Route list as it came.
    const auto routes = SplitList(m.Headers("Record-Route"));
    std::string target = m.Header("Contact");
    target = target.substr(target.find('<') + 1);
    target = target.substr(0, target.find('>'));
    auto [ip, port] = UriHostPort(routes.empty() ? target : routes.front());

    const int cseq = static_cast<int>(++m_counter);
    const std::string call_id = m.Header("Call-ID");
    std::string local = m_ip + ":" + std::to_string(m_port);
    std::string text = method + " " + target + " SIP/2.0\r\n";
    text += "Via: SIP/2.0/UDP " + local + ";branch=z9hG4bK" + Token() + ";rport\r\n";
    text += "Max-Forwards: 70\r\n";
    for (const auto& r : routes) text += "Route: " + r + "\r\n";
    text += "From: " + HeaderValueHead(m.Header("To")) + ";tag=" + to_tag + "\r\n";
    text += "To: " + m.Header("From") + "\r\n";
    text += "Call-ID: " + call_id + "\r\n";
    text += "CSeq: " + std::to_string(cseq) + " " + method + "\r\n";
    text += "Contact: <sip:probe@" + local + ">\r\n";
    for (const auto& [n, v] : headers) text += n + ": " + v + "\r\n";
    if (!body.empty()) text += "Content-Type: " + content_type + "\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    SendRaw(text, ip, port);
    return AwaitFinal(call_id, std::to_string(cseq) + " " + method, timeout);
}

}  // namespace peers

namespace peers {

// The INVITE's head with its method replaced, for CANCEL and failure ACKs.
std::string SipProbe::InviteHeadAs(const std::string& method, const std::string& to,
                                   std::string& ip, uint16_t& port) {
    std::string text;
    {
        std::lock_guard lock(m_cancel_lock);
        text = m_cancel_text;
        ip = m_cancel_ip;
        port = m_cancel_port;
    }
    if (text.empty()) return {};
    text.replace(0, 6, method);
    auto cseq = text.find(" INVITE\r\n", text.find("CSeq: "));
    text.replace(cseq, 7, " " + method);
    if (!to.empty()) {
        auto start = text.find("\r\nTo: ") + 6;
        text.replace(start, text.find("\r\n", start) - start, to);
    }
    return text + "Content-Length: 0\r\n\r\n";
}

void SipProbe::AckFailure(const SipMessage& response) {
    std::string ip;
    uint16_t port = 0;
    std::string text = InviteHeadAs("ACK", response.Header("To"), ip, port);
    if (!text.empty()) SendRaw(text, ip, port);
}

void SipProbe::Cancel() {
    std::string ip;
    uint16_t port = 0;
    std::string text = InviteHeadAs("CANCEL", "", ip, port);
    if (!text.empty()) SendRaw(text, ip, port);
}

}  // namespace peers
