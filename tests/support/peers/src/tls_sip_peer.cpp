#include "peers/tls_sip_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "peers/net.h"

namespace peers {

struct TlsSipPeer::Connection {
    int number = 0;
    int fd = -1;
    SSL* ssl = nullptr;
    bool up = false;  // handshake done
    std::string buffer;
};

namespace {

SSL_CTX* Context(void* context) {
    return static_cast<SSL_CTX*>(context);
}

}  // namespace

TlsSipPeer::TlsSipPeer(const std::filesystem::path& certificate, const std::filesystem::path& key,
                       const std::string& ip)
    : m_ip(ip) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    m_context = context;
    if (!context || SSL_CTX_use_certificate_chain_file(context, certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(context);
        throw std::runtime_error("TLS far end: certificate " + certificate.string() + " not taken");
    }
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address = Ipv4Address(m_ip, 0);
    socklen_t length = sizeof address;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(m_listener, 8) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (m_listener >= 0) close(m_listener);
        SSL_CTX_free(context);
        throw std::runtime_error("TLS far end: no listening socket");
    }
    m_port = ntohs(address.sin_port);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { Run(); });
}

TlsSipPeer::~TlsSipPeer() {
    {
        std::lock_guard guard(m_lock);
        m_stop = true;
    }
    const std::uint64_t one = 1;
    (void)!write(m_wake, &one, sizeof one);
    if (m_thread.joinable()) m_thread.join();
    for (auto& [number, connection] : m_connections) {
        SSL_free(connection->ssl);
        close(connection->fd);
        delete connection;
    }
    close(m_listener);
    close(m_wake);
    SSL_CTX_free(Context(m_context));
}

std::optional<TlsSipRequest> TlsSipPeer::NextRequest(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        {
            std::lock_guard guard(m_lock);
            if (!m_requests.empty()) {
                TlsSipRequest request = std::move(m_requests.front());
                m_requests.pop_front();
                return request;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void TlsSipPeer::Answer(const TlsSipRequest& request, int code, const std::string& reason,
                        const AnswerParts& parts) {
    {
        std::lock_guard guard(m_lock);
        m_outgoing.emplace_back(request.connection, AnswerText(request.msg, code, reason, parts));
    }
    const std::uint64_t one = 1;
    (void)!write(m_wake, &one, sizeof one);
}

int TlsSipPeer::Handshakes() {
    std::lock_guard guard(m_lock);
    return m_handshakes;
}

int TlsSipPeer::FailedHandshakes() {
    std::lock_guard guard(m_lock);
    return m_failed;
}

void TlsSipPeer::Run() {
    for (;;) {
        {
            std::lock_guard guard(m_lock);
            if (m_stop) return;
        }
        std::vector<pollfd> fds = {{m_listener, POLLIN, 0}, {m_wake, POLLIN, 0}};
        std::vector<int> numbers;
        for (const auto& [number, connection] : m_connections) {
            fds.push_back({connection->fd, POLLIN, 0});
            numbers.push_back(number);
        }
        if (poll(fds.data(), fds.size(), 200) < 0) continue;
        if (fds[1].revents) {
            std::uint64_t count = 0;
            (void)!read(m_wake, &count, sizeof count);
        }
        Flush();
        if (fds[0].revents) Accept();
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            if (!fds[i + 2].revents) continue;
            Connection* connection = m_connections[numbers[i]];
            if (Read(*connection)) continue;
            SSL_free(connection->ssl);
            close(connection->fd);
            m_connections.erase(numbers[i]);
            delete connection;
        }
    }
}

void TlsSipPeer::Accept() {
    const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    auto* connection = new Connection;
    connection->number = ++m_count;
    connection->fd = fd;
    connection->ssl = SSL_new(Context(m_context));
    SSL_set_fd(connection->ssl, fd);
    SSL_set_accept_state(connection->ssl);
    m_connections[connection->number] = connection;
}

bool TlsSipPeer::Read(Connection& connection) {
    if (!connection.up) {
        const int result = SSL_do_handshake(connection.ssl);
        if (result != 1) {
            const int error = SSL_get_error(connection.ssl, result);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return true;
            ERR_clear_error();
            std::lock_guard guard(m_lock);
            ++m_failed;
            return false;
        }
        connection.up = true;
        std::lock_guard guard(m_lock);
        ++m_handshakes;
    }
    char bytes[4096];
    for (;;) {
        const int got = SSL_read(connection.ssl, bytes, sizeof bytes);
        if (got > 0) {
            connection.buffer.append(bytes, static_cast<std::size_t>(got));
            continue;
        }
        const int error = SSL_get_error(connection.ssl, got);
        Cut(connection);
        ERR_clear_error();
        return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
    }
}

void TlsSipPeer::Cut(Connection& connection) {
    std::string& buffer = connection.buffer;
    for (;;) {
        // Keep-alives between messages.
        while (buffer.starts_with("\r\n")) buffer.erase(0, 2);
        const std::size_t head_end = buffer.find("\r\n\r\n");
        if (head_end == std::string::npos) return;
        const std::optional<SipMessage> head = ParseSip(buffer.substr(0, head_end + 4));
        const std::size_t length =
            head ? static_cast<std::size_t>(std::atoi(head->Header("Content-Length").c_str())) : 0;
        if (buffer.size() < head_end + 4 + length) return;
        const std::optional<SipMessage> msg = ParseSip(buffer.substr(0, head_end + 4 + length));
        buffer.erase(0, head_end + 4 + length);
        if (msg && msg->is_request) {
            std::lock_guard guard(m_lock);
            m_requests.push_back({*msg, connection.number});
        }
    }
}

void TlsSipPeer::Flush() {
    std::vector<std::pair<int, std::string>> outgoing;
    {
        std::lock_guard guard(m_lock);
        outgoing.swap(m_outgoing);
    }
    for (const auto& [number, text] : outgoing) {
        const auto found = m_connections.find(number);
        if (found == m_connections.end() || !found->second->up) continue;
        Connection& connection = *found->second;
        std::size_t done = 0;
        // Small answers on loopback: the socket takes them at once, or
        // after a moment.
        for (int attempt = 0; done < text.size() && attempt < 100; ++attempt) {
            const int sent =
                SSL_write(connection.ssl, text.data() + done, static_cast<int>(text.size() - done));
            if (sent > 0) {
                done += static_cast<std::size_t>(sent);
                continue;
            }
            const int error = SSL_get_error(connection.ssl, sent);
            ERR_clear_error();
            if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ) break;
            pollfd wait{connection.fd, POLLOUT, 0};
            poll(&wait, 1, 10);
        }
    }
}

}  // namespace peers
