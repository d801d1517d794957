#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "session/secure_hops.h"

struct mbuf;
struct sa;
struct sip;
struct sip_msg;
struct sipevent_sock;
struct sip_dialog;
struct sipsess;
struct sipsess_sock;
struct sipsub;
struct sipevent_substate;
struct tmr;

namespace telvane::sip {
class SipTls;
}

namespace telvane::session {

// What the engine does with the invite sessions' news. Called on the
// engine thread with the engine lock held; `id` is the call's object id.
class InviteEvents {
  public:
    virtual ~InviteEvents() = default;
    // A provisional response (100, 180, 183 ...) to our INVITE; `sdp` is
    // its SDP body when it carries one (early media).
    virtual void OnProgress(int id, const sip_msg& msg, const std::string& sdp) = 0;
    // The peer's description: the answer in a 2xx, or a new offer. False
    // refuses it (488 to a request).
    virtual bool OnPeerDescription(int id, const std::string& sdp, bool offer) = 0;
    // The description the engine answers a re-offer with.
    virtual std::string LocalDescription(int id) = 0;
    virtual void OnEstablished(int id, const sip_msg& msg) = 0;
    // The session is over: a final failure response (msg with its code),
    // the peer's BYE (ECONNRESET) or another error without a message. The
    // session is gone.
    virtual void OnClosed(int id, int error, const sip_msg* msg) = 0;
    // A new INVITE; the engine calls Take or refuses it with Refuse.
    virtual void OnIncoming(const sip_msg& msg) = 0;
    // A NOTIFY in the subscription of the session's REFER; returns the
    // answer's code (200, or 400 for one that could not be taken). The
    // answer goes out before anything that the news leads to.
    virtual int OnReferNotify(int, const sip_msg&) { return 400; }
    // The REFER's subscription ended: a refusal of the REFER (msg with its
    // code), a timeout (no msg) or its end after the last NOTIFY.
    virtual void OnReferClosed(int, int, const sip_msg*) {}
};

// libre's credential handler: user and password for a challenge's realm, or
// an error to send none.
using CredentialsFunction = int (*)(char** user, char** password, const char* realm, void* arg);

struct OutgoingInvite {
    std::string target_uri;
    std::string from_uri;
    std::string from_name;  // may be empty
    std::string contact_user;
    std::string sdp_offer;
    // Further header lines, each ending in CRLF, already checked.
    std::string headers;
    // None: a challenge is not answered.
    CredentialsFunction credentials = nullptr;
    void* credentials_arg = nullptr;
};

// The calls' invite sessions on libre's sipsess: one listening socket on
// the engine's SIP stack and one session per call object id. Used under the
// engine lock only.
class InviteSessions {
  public:
    InviteSessions() = default;
    ~InviteSessions();
    InviteSessions(const InviteSessions&) = delete;
    InviteSessions& operator=(const InviteSessions&) = delete;

    // `tls` for a stack on TLS: a far end's own sips: address is then
    // reached over a connection of ours.
    int Open(struct sip* stack, InviteEvents* events, sip::SipTls* tls = nullptr);
    void Close();

    // Sends the INVITE; 0 or an errno code.
    int Connect(int id, const OutgoingInvite& invite);
    // Takes a new INVITE for call `id`, held with 100 Trying until Ring,
    // Answer or Reject.
    int Take(int id, const sip_msg& msg);
    // Refuses a new INVITE that no session was taken for.
    int Refuse(const sip_msg& msg, int code, const char* reason);
    // Ring, Answer, Reject and Redirect answer the INVITE of a call taken.
    // When libre will not send that answer, the caller gets 500 instead,
    // the session goes, and the errno code comes back. Ring and Answer of a
    // call answered already send nothing and succeed.
    int Ring(int id);
    int Answer(int id, const std::string& sdp_answer);
    int Reject(int id, int code);
    // Answers the new INVITE 302 with one Contact; the session goes. An
    // INVITE answered already is left alone (EALREADY).
    int Redirect(int id, const std::string& contact_uri);
    // A new offer in a re-INVITE; 0 or an errno code.
    int Modify(int id, const std::string& sdp_offer);
    // Gives up the re-INVITE that libre would send again after a glare or a
    // retry time; nothing when none waits.
    void StopReinviteRetry(int id);
    // Sends that re-INVITE `wait_ms` from now instead; nothing when none
    // waits.
    void DelayReinviteRetry(int id, std::uint64_t wait_ms);
    // REFER in the session's dialog with the implicit subscription;
    // `headers` (Refer-To ...) end in CRLF. 0 or an errno code.
    int Refer(int id, struct sipevent_sock* events, const std::string& headers);
    // The engine is done with the REFER's subscription: it stays, quiet,
    // until the session ends or another REFER goes, its NOTIFYs answered
    // 200 and not passed on. Ending it outright would send an unsubscribe,
    // which a transferee may take as the transfer failing and leave the call
    // that was to resume.
    void LapseRefer(int id);
    // The Replaces value that names the session's dialog for another
    // agent: "call-id;to-tag=their tag;from-tag=our tag", escaped for a URI
    // header. Empty before the dialog is established.
    std::string ReplacesOf(int id) const;
    // The CSeq the dialog's next request of ours carries; 0 for none.
    std::uint32_t NextCSeq(int id) const;
    // Whether the dialog is established (an answer came, or the ACK).
    bool Established(int id) const;
    // Hangs up, cancels or drops the session; no close news follows.
    void End(int id);
    bool Has(int id) const;
    // Whether credentials went out on the session's INVITE.
    bool Authorized(int id) const;
    // The Call-ID of the session's dialog, empty when none yet.
    std::string CallId(int id) const;

    // The User-Agent line of the sessions' BYEs and responses; empty for
    // none. Sessions already open take it too.
    void SetUserAgent(const std::string& text);

    // The text of a message's body.
    static std::string Body(const sip_msg& msg);

  private:
    struct Session;
    Session* Find(int id);
    void Drop(int id);
    // libre's timer that sends a refused re-INVITE again, or null.
    struct tmr* ReinviteRetryTimer(int id);
    // Hands a held INVITE to a libre session with this response.
    int Accept(Session& session, int code, const char* reason, const std::string& sdp_answer);
    // libre did not send the answer asked for (`error`): 500 goes out in its
    // place and the session goes. Returns `error`.
    int AnswerFailed(int id, int error);
    static void OnPendingCancel(void* arg);

    static void OnConnect(const sip_msg* msg, void* arg);
    static int OnOffer(struct mbuf** description, const sip_msg* msg, void* arg);
    static int OnAnswer(const sip_msg* msg, void* arg);
    static void OnProgress(const sip_msg* msg, void* arg);
    static void OnEstablished(const sip_msg* msg, void* arg);
    static void OnClose(int error, const sip_msg* msg, void* arg);
    static int OnAuth(char** user, char** password, const char* realm, void* arg);
    static void OnReferNotify(struct sip* stack, const sip_msg* msg, void* arg);
    static void OnReferClose(int error, const sip_msg* msg, const struct sipevent_substate* state,
                             void* arg);
    static void NoteDialog(Session& session, const sip_msg& msg);
    // A 2xx to an INVITE of ours, its dialog made or its target taken, just
    // before libre acknowledges it.
    void NoteAnswer(Session& session, const sip_msg& msg);
    // Just before a request of ours in the session's dialog: see
    // SecureHops::Admit.
    bool Admit(Session& session);
    // Acknowledges a 2xx that libre could make no dialog of, or none it can
    // send in, and ends the call it opened at the far end.
    void LeaveUnusableAnswer(Session& session, const sip_msg& answer);
    // Points the session's dialog, made of `answer` or not yet, at the
    // INVITE's target.
    int PointAtTarget(Session& session, const sip_msg& answer);
    int Acknowledge(struct sip_dialog& dialog, const sip_msg& answer);
    // The answer that was acknowledged toward the far end's own address,
    // acknowledged again at the INVITE's target, where the dialog's next
    // requests go too.
    void AcknowledgeAtTarget(Session& session);
    // The far end's own address was reached over TLS, or was not: then the
    // call ends as for an answer the stack cannot send to.
    void OnHopSettled(int id, bool reached);

    struct sip* m_stack = nullptr;
    struct sipsess_sock* m_socket = nullptr;
    InviteEvents* m_events = nullptr;
    std::map<int, Session*> m_sessions;
    std::string m_user_agent_line;
    SecureHops m_hops;
};

}  // namespace telvane::session
