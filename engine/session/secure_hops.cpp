/*
 * Tracks requests whose dialog's next hop is a far end's own address reached over TLS, through the
 * `sip::SipTls` object that `Open` takes. `Admit` decides whether such a request may go and routes
 * it over TLS, and `Sent` tells the TLS layer that the admitted request went out. `Watch` records
 * a call's hop with a deadline, and `Check` later reports each hop as reached or not through the
 * settled handler. `Check` runs from the one shared timer, whether started by `Watch` or by the
 * TLS layer's settled news.
 */
#include "session/secure_hops.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "sip/dialog_next_hop.h"
#include "sip/sip_tls.h"
#include "trace/trace.h"

namespace telvane::session {
namespace {

// As long as the stack gives a request its answer; the far end sends its
// answer again no longer than that either.
constexpr std::uint64_t kHandshakeWaitMs = 32000;

}  // namespace

SecureHops::SecureHops() {
    tmr_init(&m_timer);
}

SecureHops::~SecureHops() {
    Close();
}

void SecureHops::Open(sip::SipTls* tls, SettledHandler settled) {
    Close();
    m_tls = tls;
    m_settled = std::move(settled);
    if (m_tls) {
        m_tls->SetCallsSettledHandler(
            [this] { tmr_start(&m_timer, 0, &SecureHops::OnCheck, this); });
    }
}

void SecureHops::Close() {
    if (m_tls) m_tls->SetCallsSettledHandler(nullptr);
    m_tls = nullptr;
    // Clearing this makes a `Sent` after `Close` tell no TLS object.
    m_expecting = false;
    tmr_cancel(&m_timer);
    m_watched.clear();
}

bool SecureHops::Admit(sip_dialog& dialog) {
    const std::optional<sip::SecureHop> hop = sip::SecureHopOf(dialog);
    if (!hop) return true;
    if (!m_tls || !hop->reachable) return false;
    std::string refusal;
    // A connection there that is still in its handshake for another name
    // cannot be waited for: the request goes now or not at all.
    if (m_tls->ExpectServer(hop->host, hop->address, &refusal) != sip::SipTls::Admission::kGo) {
        return false;
    }
    // Only a request admitted here makes the next `Sent` reach the TLS layer.
    m_expecting = true;
    sip::SendOverTls(dialog);
    return true;
}

void SecureHops::Sent() {
    if (m_tls && m_expecting) m_tls->Sent();
    m_expecting = false;
}

void SecureHops::Watch(int id, const sip_dialog& dialog) {
    const std::optional<sip::SecureHop> hop = sip::SecureHopOf(dialog);
    if (!m_tls || !hop || !hop->reachable) return;
    // With jiffies at 1000 the deadline is 33000, and a handshake still running at 33000 settles
    // as not reached.
    m_watched[id] = Watched{hop->host, hop->address, tmr_jiffies() + kHandshakeWaitMs};
    tmr_start(&m_timer, 0, &SecureHops::OnCheck, this);
}

bool SecureHops::Reached(const sip_dialog& dialog) const {
    const std::optional<sip::SecureHop> hop = sip::SecureHopOf(dialog);
    // A dialog without a secure hop counts as reached, as in `Admit`.
    if (!hop) return true;
    return m_tls && hop->reachable &&
           m_tls->ReachOf(hop->host, hop->address) != sip::SipTls::Reach::kNone;
}

bool SecureHops::Unsettled(int id) const {
    const auto found = m_watched.find(id);
    // True while the hop is handshaking and also once its connection is lost; false for an id not
    // watched.
    return m_tls && found != m_watched.end() &&
           m_tls->ReachOf(found->second.host, found->second.address) != sip::SipTls::Reach::kReady;
}

void SecureHops::Forget(int id) {
    m_watched.erase(id);
}

void SecureHops::OnCheck(void* arg) {
    static_cast<SecureHops*>(arg)->Check();
}

void SecureHops::Check() {
    if (!m_tls) return;
    const std::uint64_t now = tmr_jiffies();
    std::uint64_t next = 0;
    std::vector<std::pair<int, bool>> settled;
    for (auto it = m_watched.begin(); it != m_watched.end();) {
        const Watched& hop = it->second;
        const sip::SipTls::Reach reach = m_tls->ReachOf(hop.host, hop.address);
        if (reach == sip::SipTls::Reach::kHandshaking && now < hop.deadline) {
            // Tracks the earliest deadline among hops still handshaking, so that one timer serves
            // them all.
            next = next ? std::min(next, hop.deadline) : hop.deadline;
            ++it;
            continue;
        }
        if (reach != sip::SipTls::Reach::kReady) {
            const std::string refusal = m_tls->RefusalFor(hop.host);
            TV_LOG(it->first, VRX_TRACE_ESSENTIAL, "TLS: far end at %s:%u not reached (%s)",
                   hop.host.c_str(), sa_port(&hop.address),
                   !refusal.empty()                     ? refusal.c_str()
                   : reach == sip::SipTls::Reach::kNone ? "connection lost"
                                                        : "no handshake in time");
        }
        // Only `kReady` settles as reached; any other reach, or a handshake past its deadline,
        // settles as not reached.
        settled.emplace_back(it->first, reach == sip::SipTls::Reach::kReady);
        it = m_watched.erase(it);
    }
    // The timer is re-armed only while some hop still waits.
    if (next) tmr_start(&m_timer, next - now, &SecureHops::OnCheck, this);
    // Handlers run after the loop, so they may `Watch` or `Forget` without upsetting its iteration
    // over `m_watched`.
    for (const auto& [id, reached] : settled) {
        if (m_settled) m_settled(id, reached);
    }
}

}  // namespace telvane::session
