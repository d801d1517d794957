#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "base/libre.h"

namespace telvane::sip {
class SipTls;
}

namespace telvane::session {

// Calls placed over TLS whose far end answers with a sips: address of its
// own, no proxy of ours recording the route: the dialog's requests go there
// over a connection the engine opens, its certificate checked against the
// address's host as every TLS connection's is. Used under the engine lock.
class SecureHops {
  public:
    SecureHops();
    ~SecureHops();
    SecureHops(const SecureHops&) = delete;
    SecureHops& operator=(const SecureHops&) = delete;

    // Told of a watched call's far end once its connection has shown a
    // checked certificate (`reached`), or failed, or was not ready within
    // the time a request is given.
    using SettledHandler = std::function<void(int id, bool reached)>;
    // Without `tls` (a call over UDP or TCP) no sips: hop is reached.
    void Open(sip::SipTls* tls, SettledHandler settled);
    void Close();

    // Just before a request of ours in `dialog`: a sips: next hop gets the
    // stack pointed at it, a connection opened for the request checked
    // against the hop's host. False when the next hop is a sips: URI that
    // cannot be reached here (the stack then fails the request as before);
    // true for any other.
    bool Admit(sip_dialog& dialog);
    // The request of the last Admit has been handed over: another
    // connection opened now is no longer taken for the hop's.
    void Sent();
    // Call `id`'s ACK has gone toward the dialog's sips: next hop, whose
    // connection may still be in its handshake: the far end learns of
    // nothing else that its answer arrived. The call is lost when that
    // connection fails or is not ready within the time a request is given;
    // the settled handler is told either way.
    void Watch(int id, const sip_dialog& dialog);
    // Whether a connection carries the dialog's requests to its sips: next
    // hop, ready or in its handshake; true for another next hop.
    bool Reached(const sip_dialog& dialog) const;
    // Whether call `id` is watched and its hop's connection has not shown
    // a checked certificate: what went there, its ACK first, may never
    // leave this machine.
    bool Unsettled(int id) const;
    void Forget(int id);

  private:
    struct Watched {
        std::string host;
        struct sa address {};
        std::uint64_t deadline = 0;  // tmr_jiffies
    };
    static void OnCheck(void* arg);
    void Check();

    sip::SipTls* m_tls = nullptr;
    SettledHandler m_settled;
    // Between an Admit that told the TLS side of a hop and Sent.
    bool m_expecting = false;
    std::map<int, Watched> m_watched;
    struct tmr m_timer {};
};

}  // namespace telvane::session
