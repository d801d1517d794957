#pragma once

#include <memory>
#include <string>

struct tls;
struct x509_store_ctx_st;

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

    // Why the most recent connection's certificate was refused, as OpenSSL
    // says it ("certificate has expired"); empty when none was. Taken once.
    std::string TakeRefusal();

  private:
    SipTls() = default;
    static int OnVerify(int preverified, ::x509_store_ctx_st* store);

    struct tls* m_tls = nullptr;
    std::string m_refusal;
};

}  // namespace telvane::sip
