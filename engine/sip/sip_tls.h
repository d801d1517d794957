#pragma once

#include <map>
#include <memory>
#include <string>

struct tls;
struct x509_store_ctx_st;
struct ssl_st;

namespace telvane::sip {

// The client side of SIP over TLS. libre's own SIP connections accept any
// server certificate, so the engine sets OpenSSL's checks on the context
// libre builds its connections from: the chain against the system's CA
// store (plus an optional CA file), and the name against the proxy the
// request is for. A connection that fails them never carries a byte of SIP.
class SipTls {
  public:
    // Null with `error` set when the context or a CA store cannot be had.
    static std::unique_ptr<SipTls> Create(const std::string& ca_file, std::string* error);
    ~SipTls();
    SipTls(const SipTls&) = delete;
    SipTls& operator=(const SipTls&) = delete;

    struct tls* tls() const {
        return m_tls;
    }

    // The name (or dotted address) the next new connection's certificate
    // must carry. libre opens the connection while the request is handed
    // over, so this is set just before.
    void ExpectServer(const std::string& host);

    // Why the latest handshake with `host` refused its certificate, as
    // OpenSSL says it ("certificate has expired"); empty when it did not.
    // Every request that waited on that connection reads the same answer.
    std::string RefusalFor(const std::string& host) const;

  private:
    SipTls() = default;
    static int OnVerify(int preverified, ::x509_store_ctx_st* store);
    static void OnHandshakeState(const ::ssl_st* ssl, int where, int value);

    struct tls* m_tls = nullptr;
    std::map<std::string, std::string> m_refusals;
};

}  // namespace telvane::sip
