#pragma once

#include <functional>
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

    enum class Admission {
        kGo,       // hand the request to libre now
        kWait,     // ask again when the settled handler is called
        kRefused,  // the connection's certificate does not carry the name
    };
    // The name (or dotted address) a request is for and the address it
    // goes to, just before libre takes the request: a connection libre opens
    // for it must show a certificate for that name. libre sends over any
    // connection it holds to that address, so one made for another name
    // takes the request only when its certificate carries this name too.
    // While that connection's handshake is under way its certificate is not
    // known yet, and a request queued on it could no longer be held back:
    // the request waits, so that a name the certificate lacks fails only its
    // own requests, never the handshake of the names it carries. `refusal`
    // is why not, as OpenSSL says it.
    Admission ExpectServer(const std::string& host, const struct sa& address, std::string* refusal);
    // The request of the last ExpectServer has been handed over.
    void Sent();
    // Called when a connection's handshake has ended either way or the
    // connection has gone, so that requests told to wait ask again. It runs
    // inside OpenSSL's and libre's callbacks: it may only arrange for work
    // later on the engine thread.
    void SetSettledHandler(std::function<void()> handler);
    // Another handler called at the same moments, for the calls whose
    // requests go to a far end's own address over a connection of theirs.
    void SetCallsSettledHandler(std::function<void()> handler);

    enum class Reach {
        kNone,         // no connection to the address carries the name
        kHandshaking,  // one does, its handshake under way
        kReady,        // one does, its certificate shown and checked
    };
    // How far a connection libre made to `address` for `host`'s requests
    // (or that took them on) has come.
    Reach ReachOf(const std::string& host, const struct sa& address) const;

    // Why the latest handshake with `host` refused its certificate, as
    // OpenSSL says it ("certificate has expired"); empty when it did not.
    // Every request that waited on that connection reads the same answer.
    std::string RefusalFor(const std::string& host) const;

  private:
    // A connection libre made for a request, the names whose requests it
    // carries: the first the one it was opened for, the others joined once
    // its handshake was done.
    struct Connection {
        struct sa address {};
        std::vector<std::string> names;
        bool handshake_done = false;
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
    void NoteSettled();

    struct tls* m_tls = nullptr;
    std::map<std::string, std::string> m_refusals;
    std::map<const ::ssl_st*, Connection> m_connections;
    std::optional<Expected> m_expected;  // between ExpectServer and Sent
    std::function<void()> m_settled;
    std::function<void()> m_calls_settled;
};

}  // namespace telvane::sip
