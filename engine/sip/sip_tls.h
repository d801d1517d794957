#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/libre.h"

struct x509_store_ctx_st;
struct ssl_st;
struct crypto_ex_data_st;

namespace telvane::sip {

// The client side of SIP over TLS. libre's own SIP connections accept any
// server certificate, so the engine sets OpenSSL's checks on the context
// libre builds its connections from: the chain against the system's CA
// store (plus an optional CA file), and the name against the proxy the
// request is for. A connection that fails them never carries a byte of SIP,
// and one that passed carries the requests of another name only when its
// certificate names that one as well.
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

    // The name (or dotted address) a request is for and the address it
    // goes to, just before libre takes the request: a connection libre opens
    // for it must show a certificate for that name. libre sends over any
    // connection it holds to that address, so one made for another name
    // takes the request only when its certificate carries this name too
    // (checked now, or with its handshake when that is still under way).
    // Empty when the request may go, else why not, as OpenSSL says it.
    std::string ExpectServer(const std::string& host, const struct sa& address);
    // The request of the last ExpectServer has been handed over.
    void Sent();

    // Why the latest handshake with `host` refused its certificate, as
    // OpenSSL says it ("certificate has expired"); empty when it did not.
    // Every request that waited on that connection reads the same answer.
    std::string RefusalFor(const std::string& host) const;

  private:
    // A connection libre made for a request, the names whose requests it
    // carries, the first the one it was opened for.
    struct Connection {
        struct sa address {};
        std::vector<std::string> names;
    };
    struct Expected {
        std::string host;
        struct sa address {};
    };

    SipTls() = default;
    static int OnVerify(int preverified, ::x509_store_ctx_st* store);
    static void OnHandshakeState(const ::ssl_st* ssl, int where, int value);
    static void OnConnectionMade(void* ssl, void*, ::crypto_ex_data_st*, int, long, void*);
    static void OnConnectionFreed(void* ssl, void*, ::crypto_ex_data_st*, int, long, void*);

    struct tls* m_tls = nullptr;
    std::map<std::string, std::string> m_refusals;
    std::map<const ::ssl_st*, Connection> m_connections;
    std::optional<Expected> m_expected;  // between ExpectServer and Sent
};

}  // namespace telvane::sip
