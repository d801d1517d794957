/*
 * Drives a Python HTTPS server script as a child process. MakeTestCertificates runs it once to
 * make certificates and waits for it to exit; HttpsServer starts it with one certificate and waits
 * for a ready file holding the port it bound. Requests rereads the server's request log each time
 * and rebuilds every request recorded so far.
 */
#include "peers/https_server.h"

#include <cctype>
#include <chrono>
#include <sstream>
#include <stdexcept>

namespace peers {
namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Two hex digits per byte, e.g. "4869" gives "Hi"; a trailing odd digit is dropped and a non-hex
// pair makes stoi throw.
std::string FromHex(const std::string& hex) {
    std::string out;
    for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
        out += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
    return out;
}

}  // namespace

TestCertificates MakeTestCertificates(const std::filesystem::path& dir) {
    ChildProcess maker;
    maker.Start({PEERS_PYTHON3, PEERS_HTTPS_SERVER, "--make-certs", dir.string()},
                dir.parent_path() / "make-certs.log");
    // The condition is never true, so this returns only when the child exits or after 30 seconds;
    // any status other than 0 then throws with the log.
    maker.WaitUntil([] { return false; }, std::chrono::seconds(30));
    const int status = maker.status();
    if (status != 0) throw std::runtime_error("test certificates not made:\n" + maker.Log());
    return TestCertificates{dir};
}

// First header whose name matches without regard to case; a missing header and an empty value both
// give an empty string.
std::string HttpsRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (Lower(key) == Lower(name)) return value;
    return {};
}

HttpsServer::HttpsServer(const TestCertificates& certificates, HttpsServerOptions options)
    : m_options(std::move(options)), m_dir("https") {
    // The server writes its port into this file, so the file existing is the readiness test.
    const auto ready = m_dir / "port";
    std::vector<std::string> argv = {
        PEERS_PYTHON3,  PEERS_HTTPS_SERVER,
        "--ip",         m_options.ip,
        "--cert",       certificates.cert(m_options.certificate).string(),
        "--key",        certificates.key(m_options.certificate).string(),
        "--ready-file", ready.string(),
        "--log",        (m_dir / "requests.log").string()};
    if (!m_options.reply_config.empty()) {
        argv.push_back("--reply-config");
        argv.push_back(m_options.reply_config.string());
    }
    m_process.Start(argv, m_dir / "server.log");
    const bool started = m_process.WaitUntil([&] { return std::filesystem::exists(ready); },
                                             std::chrono::seconds(10));
    if (!started) throw std::runtime_error("HTTPS server did not start:\n" + m_process.Log());
    // Read only after the file appeared, and stoi throws if it does not start with a number.
    m_port = static_cast<uint16_t>(std::stoi(ReadFile(ready)));
}

HttpsServer::~HttpsServer() {
    m_process.Stop();
}

// Log lines: "> METHOD PATH" starts a request, "H name: value" adds a header, "B hex" sets the
// body, and "<" records the request. For "> GET /a b" the method is "GET" and the path "/a b";
// with no space after the method the path is empty.
std::vector<HttpsRequest> HttpsServer::Requests() const {
    std::vector<HttpsRequest> requests;
    std::istringstream log(ReadFile(m_dir / "requests.log"));
    std::string line;
    HttpsRequest current;
    while (std::getline(log, line)) {
        if (line.rfind("> ", 0) == 0) {
            current = HttpsRequest{};
            const auto space = line.find(' ', 2);
            current.method = line.substr(2, space - 2);
            current.path = space == std::string::npos ? "" : line.substr(space + 1);
        } else if (line.rfind("H ", 0) == 0) {
            const auto colon = line.find(": ", 2);
            if (colon != std::string::npos)
                current.headers.emplace_back(line.substr(2, colon - 2), line.substr(colon + 2));
        } else if (line.rfind("B ", 0) == 0) {
            current.body = FromHex(line.substr(2));
        } else if (line == "<") {
            requests.push_back(current);
        }
    }
    return requests;
}

}  // namespace peers
