// libre declares its OpenSSL accessor only for builds that say they use it.
#define USE_OPENSSL 1
#include "sip/sip_tls.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>

#include "trace/trace.h"

namespace telvane::sip {
namespace {

// The verify callback has no argument of its own; the context carries the
// object it belongs to.
int g_owner_index = -1;
// An index of no data, there for the calls that tell of each connection
// made and freed.
int g_connection_index = -1;

// The name (or address) a connection's certificate is checked against,
// which ExpectServer gave the context before libre made the connection.
std::string ExpectedName(const X509_VERIFY_PARAM* param) {
    auto* writable = const_cast<X509_VERIFY_PARAM*>(param);
    if (const char* host = X509_VERIFY_PARAM_get0_host(writable, 0)) return host;
    char* address = X509_VERIFY_PARAM_get1_ip_asc(writable);
    std::string text = address ? address : "";
    OPENSSL_free(address);
    return text;
}

SipTls* OwnerOf(const SSL* ssl) {
    SSL_CTX* context = ssl ? SSL_get_SSL_CTX(ssl) : nullptr;
    return context ? static_cast<SipTls*>(SSL_CTX_get_ex_data(context, g_owner_index)) : nullptr;
}

bool IsAddress(const std::string& host) {
    in_addr v4{};
    in6_addr v6{};
    return inet_pton(AF_INET, host.c_str(), &v4) == 1 ||
           inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

bool Carries(X509* certificate, const std::string& host) {
    if (IsAddress(host)) return X509_check_ip_asc(certificate, host.c_str(), 0) == 1;
    return X509_check_host(certificate, host.c_str(), host.size(),
                           X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
}

std::string MismatchText(const std::string& host) {
    return X509_verify_cert_error_string(IsAddress(host) ? X509_V_ERR_IP_ADDRESS_MISMATCH
                                                         : X509_V_ERR_HOSTNAME_MISMATCH);
}

}  // namespace

std::unique_ptr<SipTls> SipTls::Create(const std::string& ca_file, std::string* error) {
    std::unique_ptr<SipTls> self(new SipTls());
    if (tls_alloc(&self->m_tls, TLS_METHOD_SSLV23, nullptr, nullptr) != 0) {
        *error = "TLS context could not be made";
        return nullptr;
    }
    // No certificate of our own: a softphone has no name to prove. The
    // proxy reaches us over the connection we opened, as service proxies
    // do for their clients on TCP and TLS, never through a new one.
    SSL_CTX* context = tls_openssl_context(self->m_tls);
    if (!context || SSL_CTX_set_default_verify_paths(context) != 1) {
        *error = "System CA store could not be loaded";
        return nullptr;
    }
    if (!ca_file.empty() && SSL_CTX_load_verify_locations(context, ca_file.c_str(), nullptr) != 1) {
        *error = "CA file " + ca_file + " could not be loaded";
        return nullptr;
    }
    if (g_owner_index < 0) {
        g_owner_index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        g_connection_index = SSL_get_ex_new_index(0, nullptr, &SipTls::OnConnectionMade, nullptr,
                                                  &SipTls::OnConnectionFreed);
    }
    SSL_CTX_set_ex_data(context, g_owner_index, self.get());
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &SipTls::OnVerify);
    SSL_CTX_set_info_callback(context, &SipTls::OnHandshakeState);
    return self;
}

SipTls::~SipTls() {
    if (m_tls) {
        if (SSL_CTX* context = tls_openssl_context(m_tls)) {
            SSL_CTX_set_ex_data(context, g_owner_index, nullptr);
        }
    }
    mem_deref(m_tls);
}

SipTls::Admission SipTls::ExpectServer(const std::string& host, const struct sa& address,
                                       std::string* refusal) {
    m_expected.reset();
    for (auto& [ssl, connection] : m_connections) {
        if (!sa_cmp(&connection.address, &address, SA_ALL)) continue;
        std::vector<std::string>& names = connection.names;
        if (std::find(names.begin(), names.end(), host) != names.end()) return Admission::kGo;
        X509* certificate = SSL_get0_peer_certificate(ssl);
        if (!connection.handshake_done || !certificate) {
            TV_LOG(0, VRX_TRACE_DETAIL, "TLS: %s waits for the handshake of the connection for %s",
                   host.c_str(), names.front().c_str());
            return Admission::kWait;
        }
        if (!Carries(certificate, host)) {
            *refusal = MismatchText(host);
            m_refusals[host] = *refusal;
            TV_LOG(0, VRX_TRACE_ESSENTIAL, "TLS: connection for %s not used for %s (%s)",
                   names.front().c_str(), host.c_str(), refusal->c_str());
            return Admission::kRefused;
        }
        m_refusals.erase(host);
        names.push_back(host);
        return Admission::kGo;
    }
    SSL_CTX* context = tls_openssl_context(m_tls);
    if (!context) return Admission::kGo;
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (IsAddress(host)) {
        X509_VERIFY_PARAM_set1_host(param, nullptr, 0);
        X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    } else {
        X509_VERIFY_PARAM_set1_ip(param, nullptr, 0);
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    }
    m_expected = Expected{host, address};
    return Admission::kGo;
}

void SipTls::Sent() {
    m_expected.reset();
}

void SipTls::SetSettledHandler(std::function<void()> handler) {
    m_settled = std::move(handler);
}

void SipTls::SetCallsSettledHandler(std::function<void()> handler) {
    m_calls_settled = std::move(handler);
}

void SipTls::NoteSettled() {
    if (m_settled) m_settled();
    if (m_calls_settled) m_calls_settled();
}

SipTls::Reach SipTls::ReachOf(const std::string& host, const struct sa& address) const {
    for (const auto& [ssl, connection] : m_connections) {
        const std::vector<std::string>& names = connection.names;
        if (!sa_cmp(&connection.address, &address, SA_ALL) ||
            std::find(names.begin(), names.end(), host) == names.end()) {
            continue;
        }
        return connection.handshake_done ? Reach::kReady : Reach::kHandshaking;
    }
    return Reach::kNone;
}

void SipTls::OnConnectionMade(void* ssl, void*, CRYPTO_EX_DATA*, int, long, void*) {
    SipTls* self = OwnerOf(static_cast<const SSL*>(ssl));
    if (!self || !self->m_expected) return;
    self->m_connections[static_cast<const SSL*>(ssl)] =
        Connection{self->m_expected->address, {self->m_expected->host}};
    self->m_expected.reset();
}

void SipTls::OnConnectionFreed(void* ssl, void*, CRYPTO_EX_DATA*, int, long, void*) {
    if (SipTls* self = OwnerOf(static_cast<const SSL*>(ssl))) {
        if (self->m_connections.erase(static_cast<const SSL*>(ssl)) != 0) self->NoteSettled();
    }
}

std::string SipTls::RefusalFor(const std::string& host) const {
    const auto found = m_refusals.find(host);
    return found == m_refusals.end() ? std::string() : found->second;
}

void SipTls::OnHandshakeState(const SSL* ssl, int where, int) {
    SipTls* self = OwnerOf(ssl);
    if (!self) return;
    // A new handshake with the host: an earlier refusal no longer speaks
    // for it.
    if (where & SSL_CB_HANDSHAKE_START) {
        self->m_refusals.erase(ExpectedName(SSL_get0_param(const_cast<SSL*>(ssl))));
    }
    if (where & SSL_CB_HANDSHAKE_DONE) {
        const auto found = self->m_connections.find(ssl);
        if (found == self->m_connections.end() || found->second.handshake_done) return;
        found->second.handshake_done = true;
        self->NoteSettled();
    }
}

int SipTls::OnVerify(int preverified, X509_STORE_CTX* store) {
    if (preverified) return 1;
    const int code = X509_STORE_CTX_get_error(store);
    const char* text = X509_verify_cert_error_string(code);
    const std::string reason = text ? text : "certificate refused";
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (SipTls* self = OwnerOf(ssl)) {
        self->m_refusals[ExpectedName(X509_STORE_CTX_get0_param(store))] = reason;
    }
    TV_LOG(0, VRX_TRACE_ESSENTIAL, "TLS: server certificate refused (%s)", reason.c_str());
    return 0;
}

}  // namespace telvane::sip
