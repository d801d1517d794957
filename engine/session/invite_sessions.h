#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

struct mbuf;
struct sa;
struct sip;
struct sip_msg;
struct sipsess;
struct sipsess_sock;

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

    int Open(struct sip* stack, InviteEvents* events);
    void Close();

    // Sends the INVITE; 0 or an errno code.
    int Connect(int id, const OutgoingInvite& invite);
    // Takes a new INVITE for call `id`, held with 100 Trying until Ring,
    // Answer or Reject.
    int Take(int id, const sip_msg& msg);
    // Refuses a new INVITE that no session was taken for.
    int Refuse(const sip_msg& msg, int code, const char* reason);
    int Ring(int id);
    int Answer(int id, const std::string& sdp_answer);
    int Reject(int id, int code);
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
    // Hands a held INVITE to a libre session with this response.
    int Accept(Session& session, int code, const char* reason, const std::string& sdp_answer);
    static void OnPendingCancel(void* arg);

    static void OnConnect(const sip_msg* msg, void* arg);
    static int OnOffer(struct mbuf** description, const sip_msg* msg, void* arg);
    static int OnAnswer(const sip_msg* msg, void* arg);
    static void OnProgress(const sip_msg* msg, void* arg);
    static void OnEstablished(const sip_msg* msg, void* arg);
    static void OnClose(int error, const sip_msg* msg, void* arg);
    static int OnAuth(char** user, char** password, const char* realm, void* arg);

    struct sip* m_stack = nullptr;
    struct sipsess_sock* m_socket = nullptr;
    InviteEvents* m_events = nullptr;
    std::map<int, Session*> m_sessions;
    std::string m_user_agent_line;
};

}  // namespace telvane::session
