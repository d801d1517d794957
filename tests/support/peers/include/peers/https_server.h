#pragma once
// An HTTPS server on loopback for the web-request tests
// (tests/support/web_server/https_server.py): every method and path, the
// reply chosen by the query string or a reply configuration file, every
// request logged. Certificates come from a test CA made for the test.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "peers/child_process.h"
#include "peers/temp_dir.h"

namespace peers {

// A test CA and three server certificates, written by openssl into dir:
// server (127.0.0.1 and localhost, from the CA), elsewhere (only the name
// elsewhere.test, from the CA) and stranger (127.0.0.1, self-signed).
struct TestCertificates {
    std::filesystem::path dir;
    std::filesystem::path ca() const { return dir / "ca.pem"; }
    std::filesystem::path cert(const std::string& name) const { return dir / (name + ".pem"); }
    std::filesystem::path key(const std::string& name) const { return dir / (name + ".key"); }
};
TestCertificates MakeTestCertificates(const std::filesystem::path& dir);

struct HttpsServerOptions {
    std::string ip = "127.0.0.1";
    std::string certificate = "server";  // one of the TestCertificates
    // JSON object with status, body_file, pieces, gap_ms, stall_ms; read
    // again for every request. Empty: replies come from the query only.
    std::filesystem::path reply_config{};
};

// One logged request.
struct HttpsRequest {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;  // in order
    std::string body;
    // The first header of that name (any case), "" for none.
    std::string Header(const std::string& name) const;
};

class HttpsServer {
  public:
    HttpsServer(const TestCertificates& certificates, HttpsServerOptions options);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    uint16_t port() const { return m_port; }
    // "ip:port"
    std::string HostPort() const { return m_options.ip + ":" + std::to_string(m_port); }
    // "https://ip:port" followed by path_and_query.
    std::string Url(const std::string& path_and_query) const {
        return "https://" + HostPort() + path_and_query;
    }
    std::vector<HttpsRequest> Requests() const;
    std::string Log() const { return m_process.Log(); }

  private:
    HttpsServerOptions m_options;
    TempDir m_dir;
    ChildProcess m_process;
    uint16_t m_port = 0;
};

}  // namespace peers
