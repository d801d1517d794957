#include "session/invite_sessions.h"

#include <utility>

#include "base/libre.h"
#include "sip/dialog_next_hop.h"
#include "sip/notify_answer.h"
#include "sip/reason_phrase.h"
#include "sip/udp_sockets.h"
#include "trace/trace.h"

namespace telvane::session {

// One call's session; libre's callbacks get it as their argument and find
// their way back through it.
struct InviteSessions::Session {
    InviteSessions* owner = nullptr;
    int id = 0;
    struct sipsess* sess = nullptr;
    CredentialsFunction credentials = nullptr;
    void* credentials_arg = nullptr;
    bool authorized = false;
    bool outgoing = false;
    std::string target_uri;  // an outgoing INVITE's request URI
    bool answered = false;   // a new INVITE of ours answered 200
    // The last 2xx to an INVITE of ours acknowledged over TLS at the far
    // end's own address, while that connection may still fail.
    struct sip_msg* secure_answer = nullptr;
    // A re-INVITE's offer asked for while that connection was in its
    // handshake: sent once it is ready, as a request queued behind the
    // handshake would hold the goodbye back for as long as it lasts.
    std::string waiting_offer;
    struct sipsub* refer = nullptr;
    bool refer_lapsed = false;  // the engine is done with it: see LapseRefer
    // The dialog as the far end names it, for Replaces.
    std::string call_id, local_tag, remote_tag;
    // A new INVITE that nobody has rung, answered or rejected yet: held with
    // 100 Trying by its own transaction until then.
    struct sip_msg* pending = nullptr;
    struct sip_strans* pending_transaction = nullptr;
    // A call taken keeps its INVITE: when libre's session fails to answer
    // it, a final response still goes out on a transaction of our own.
    struct sip_msg* invite = nullptr;
};

namespace {

struct mbuf* BodyBuffer(const std::string& text) {
    struct mbuf* buffer = mbuf_alloc(text.size() + 1);
    if (!buffer) return nullptr;
    mbuf_write_mem(buffer, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    buffer->pos = 0;
    return buffer;
}

std::string Text(const struct pl& text) {
    return std::string(text.p ? text.p : "", text.l);
}

// Everything but the unreserved characters as %XX, as a URI header's value
// needs it.
std::string Escaped(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '!' ||
                           c == '~' || c == '*' || c == '\'' || c == '(' || c == ')';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

}  // namespace

InviteSessions::~InviteSessions() {
    Close();
}

int InviteSessions::Open(struct sip* stack, InviteEvents* events, sip::SipTls* tls) {
    Close();
    m_stack = stack;
    m_events = events;
    m_hops.Open(tls, [this](int id, bool reached) { OnHopSettled(id, reached); });
    return sipsess_listen(&m_socket, stack, 32, &InviteSessions::OnConnect, this);
}

void InviteSessions::Close() {
    while (!m_sessions.empty()) Drop(m_sessions.begin()->first);
    if (m_socket) {
        sipsess_close_all(m_socket);
        m_socket = static_cast<struct sipsess_sock*>(mem_deref(m_socket));
    }
    m_hops.Close();
    m_stack = nullptr;
}

void InviteSessions::SetUserAgent(const std::string& text) {
    m_user_agent_line = text.empty() ? std::string() : "User-Agent: " + text + "\r\n";
    for (auto& [id, session] : m_sessions) {
        sipsess_set_close_headers(session->sess, "%s", m_user_agent_line.c_str());
    }
}

std::string InviteSessions::Body(const sip_msg& msg) {
    if (!msg.mb || mbuf_get_left(msg.mb) == 0) return {};
    return std::string(reinterpret_cast<const char*>(mbuf_buf(msg.mb)), mbuf_get_left(msg.mb));
}

InviteSessions::Session* InviteSessions::Find(int id) {
    auto found = m_sessions.find(id);
    return found == m_sessions.end() ? nullptr : found->second;
}

bool InviteSessions::Has(int id) const {
    return m_sessions.count(id) != 0;
}

void InviteSessions::Drop(int id) {
    auto found = m_sessions.find(id);
    if (found == m_sessions.end()) return;
    Session* session = found->second;
    m_sessions.erase(found);
    // A far end's own address still connecting holds the ACK, and would
    // hold the goodbye, for as long as its handshake takes, with nothing
    // left to give up on it once the call is gone: both go where the INVITE
    // went, at once. One that can no longer be reached takes the goodbye
    // there too.
    const bool unsettled = m_hops.Unsettled(id);
    m_hops.Forget(id);
    if (unsettled) {
        AcknowledgeAtTarget(*session);
    } else if (!Admit(*session) && session->secure_answer) {
        (void)PointAtTarget(*session, *session->secure_answer);
    }
    mem_deref(session->refer);
    // Dropping the session sends the BYE or CANCEL its state calls for; an
    // INVITE still held is turned down as libre turns down an untaken one.
    if (session->pending_transaction) {
        sip_treply(&session->pending_transaction, m_stack, session->pending, 486, "Busy Here");
    }
    mem_deref(session->pending);
    mem_deref(session->invite);
    mem_deref(session->secure_answer);
    mem_deref(session->sess);
    m_hops.Sent();
    delete session;
}

int InviteSessions::Accept(Session& session, int code, const char* reason,
                           const std::string& sdp_answer) {
    // libre's session takes over the INVITE with its own transaction.
    session.pending_transaction =
        static_cast<struct sip_strans*>(mem_deref(session.pending_transaction));
    struct mbuf* answer = sdp_answer.empty() ? nullptr : BodyBuffer(sdp_answer);
    const int error = sipsess_accept(
        &session.sess, m_socket, session.pending, static_cast<uint16_t>(code), reason, "engine",
        "application/sdp", answer, nullptr, nullptr, false, &InviteSessions::OnOffer,
        &InviteSessions::OnAnswer, &InviteSessions::OnEstablished, nullptr, nullptr,
        &InviteSessions::OnClose, &session, "%s", m_user_agent_line.c_str());
    mem_deref(answer);
    session.pending = static_cast<struct sip_msg*>(mem_deref(session.pending));
    if (!error) sipsess_set_close_headers(session.sess, "%s", m_user_agent_line.c_str());
    return error;
}

void InviteSessions::OnPendingCancel(void* arg) {
    auto* session = static_cast<Session*>(arg);
    InviteSessions* self = session->owner;
    const int id = session->id;
    sip_treply(&session->pending_transaction, self->m_stack, session->pending, 487,
               "Request Terminated");
    self->Drop(id);
    self->m_events->OnClosed(id, ECONNRESET, nullptr);
}

int InviteSessions::Connect(int id, const OutgoingInvite& invite) {
    if (!m_socket) return ENOTCONN;
    Drop(id);
    auto* session = new Session;
    session->owner = this;
    session->id = id;
    session->credentials = invite.credentials;
    session->credentials_arg = invite.credentials_arg;
    session->outgoing = true;
    session->target_uri = invite.target_uri;
    struct mbuf* offer = BodyBuffer(invite.sdp_offer);
    const int error = sipsess_connect(
        &session->sess, m_socket, invite.target_uri.c_str(),
        invite.from_name.empty() ? nullptr : invite.from_name.c_str(), invite.from_uri.c_str(),
        invite.contact_user.c_str(), nullptr, 0, "application/sdp", offer, &InviteSessions::OnAuth,
        session, false, &InviteSessions::OnOffer, &InviteSessions::OnAnswer,
        &InviteSessions::OnProgress, &InviteSessions::OnEstablished, nullptr, nullptr,
        &InviteSessions::OnClose, session, "%s", invite.headers.c_str());
    mem_deref(offer);
    if (error) {
        delete session;
        return error;
    }
    m_sessions[id] = session;
    sipsess_set_close_headers(session->sess, "%s", m_user_agent_line.c_str());
    return 0;
}

int InviteSessions::Take(int id, const sip_msg& msg) {
    if (!m_socket) return ENOTCONN;
    Drop(id);
    auto* session = new Session;
    session->owner = this;
    session->id = id;
    // libre opens a server session only with a response above 100, and the
    // caller hears ringing only once the program rings: until it rings,
    // answers or rejects, the INVITE's own transaction holds it with 100.
    int error = sip_strans_alloc(&session->pending_transaction, m_stack, &msg,
                                 &InviteSessions::OnPendingCancel, session);
    if (!error) error = sip_treply(&session->pending_transaction, m_stack, &msg, 100, "Trying");
    if (error) {
        mem_deref(session->pending_transaction);
        delete session;
        return error;
    }
    session->pending = static_cast<struct sip_msg*>(mem_ref(const_cast<sip_msg*>(&msg)));
    session->invite = static_cast<struct sip_msg*>(mem_ref(const_cast<sip_msg*>(&msg)));
    m_sessions[id] = session;
    return 0;
}

int InviteSessions::Refuse(const sip_msg& msg, int code, const char* reason) {
    return m_stack ? sip_treply(nullptr, m_stack, &msg, static_cast<uint16_t>(code), reason)
                   : ENOTCONN;
}

int InviteSessions::AnswerFailed(int id, int error) {
    Session* session = Find(id);
    if (!session) return error;
    // Through libre's transaction while it has one, else on a new one of
    // ours; the ACK of a failure is the transaction's to take.
    const char* reason = sip::ReasonPhrase(500);
    const bool sent =
        session->sess && sipsess_reject(session->sess, 500, reason, "%sContent-Length: 0\r\n\r\n",
                                        m_user_agent_line.c_str()) == 0;
    if (!sent && session->invite) {
        sip_treplyf(&session->pending_transaction, nullptr, m_stack, session->invite, false, 500,
                    reason, "%sContent-Length: 0\r\n\r\n", m_user_agent_line.c_str());
    }
    Drop(id);
    return error;
}

int InviteSessions::Ring(int id) {
    Session* session = Find(id);
    if (!session) return ENOENT;
    if (session->answered) return 0;
    const int error = session->pending ? Accept(*session, 180, "Ringing", {})
                                       : sipsess_progress(session->sess, 180, "Ringing", nullptr,
                                                          "%s", m_user_agent_line.c_str());
    return error ? AnswerFailed(id, error) : 0;
}

int InviteSessions::Answer(int id, const std::string& sdp_answer) {
    Session* session = Find(id);
    if (!session) return ENOENT;
    if (session->answered) return 0;
    int error = 0;
    if (session->pending) {
        error = Accept(*session, 200, "OK", sdp_answer);
    } else {
        struct mbuf* answer = BodyBuffer(sdp_answer);
        error = sipsess_answer(session->sess, 200, "OK", answer, "%s", m_user_agent_line.c_str());
        mem_deref(answer);
    }
    if (error) return AnswerFailed(id, error);
    session->answered = true;
    return 0;
}

int InviteSessions::Reject(int id, int code) {
    Session* session = Find(id);
    if (!session) return ENOENT;
    // Answered already: the session ends with a BYE.
    if (session->answered) {
        Drop(id);
        return 0;
    }
    // With header lines of ours the message's end is ours to write too.
    const int error =
        session->pending
            ? sip_treplyf(&session->pending_transaction, nullptr, m_stack, session->pending, false,
                          static_cast<uint16_t>(code), sip::ReasonPhrase(code),
                          "%sContent-Length: 0\r\n\r\n", m_user_agent_line.c_str())
            : sipsess_reject(session->sess, static_cast<uint16_t>(code), sip::ReasonPhrase(code),
                             "%sContent-Length: 0\r\n\r\n", m_user_agent_line.c_str());
    if (error) return AnswerFailed(id, error);
    Drop(id);
    return 0;
}

int InviteSessions::Redirect(int id, const std::string& contact_uri) {
    Session* session = Find(id);
    if (!session) return ENOENT;
    // Answered, if not yet acknowledged: the session stays as it is.
    if (session->answered) return EALREADY;
    const int error =
        session->pending
            ? sip_treplyf(&session->pending_transaction, nullptr, m_stack, session->pending, false,
                          302, "Moved Temporarily", "Contact: <%s>\r\n%sContent-Length: 0\r\n\r\n",
                          contact_uri.c_str(), m_user_agent_line.c_str())
            : sipsess_reject(session->sess, 302, "Moved Temporarily",
                             "Contact: <%s>\r\n%sContent-Length: 0\r\n\r\n", contact_uri.c_str(),
                             m_user_agent_line.c_str());
    if (error) return AnswerFailed(id, error);
    Drop(id);
    return 0;
}

int InviteSessions::Modify(int id, const std::string& sdp_offer) {
    Session* session = Find(id);
    if (!session || !session->sess) return ENOENT;
    if (m_hops.Unsettled(id)) {
        session->waiting_offer = sdp_offer;
        return 0;
    }
    struct mbuf* offer = BodyBuffer(sdp_offer);
    if (!offer) return ENOMEM;
    Admit(*session);
    const int error = sipsess_modify(session->sess, offer);
    m_hops.Sent();
    mem_deref(offer);
    return error;
}

struct tmr* InviteSessions::ReinviteRetryTimer(int id) {
    Session* session = Find(id);
    // libre has no call for it. Its session opens with the hash element and
    // the timer that sends the re-INVITE again, in every release, but only
    // the one whose layout the engine knows is relied on.
    if (!session || !session->sess || !sip::LayoutKnown()) return nullptr;
    return reinterpret_cast<struct tmr*>(reinterpret_cast<char*>(session->sess) +
                                         sizeof(struct le));
}

void InviteSessions::StopReinviteRetry(int id) {
    if (struct tmr* timer = ReinviteRetryTimer(id)) tmr_cancel(timer);
}

void InviteSessions::DelayReinviteRetry(int id, std::uint64_t wait_ms) {
    struct tmr* timer = ReinviteRetryTimer(id);
    if (!timer || !tmr_isrunning(timer)) return;
    tmr_start(timer, wait_ms, timer->th, timer->arg);
}

int InviteSessions::Refer(int id, struct sipevent_sock* events, const std::string& headers) {
    Session* session = Find(id);
    struct sip_dialog* dialog = session && session->sess ? sipsess_dialog(session->sess) : nullptr;
    if (!dialog || !events) return ENOENT;
    session->refer = static_cast<struct sipsub*>(mem_deref(session->refer));
    session->refer_lapsed = false;
    Admit(*session);
    const int error =
        sipevent_drefer(&session->refer, events, dialog, "engine", &InviteSessions::OnAuth, session,
                        false, &InviteSessions::OnReferNotify, &InviteSessions::OnReferClose,
                        session, "%s", headers.c_str());
    m_hops.Sent();
    return error;
}

void InviteSessions::LapseRefer(int id) {
    if (Session* session = Find(id)) session->refer_lapsed = session->refer != nullptr;
}

std::string InviteSessions::ReplacesOf(int id) const {
    auto found = m_sessions.find(id);
    if (found == m_sessions.end() || found->second->call_id.empty()) return {};
    const Session& session = *found->second;
    return Escaped(session.call_id + ";to-tag=" + session.remote_tag +
                   ";from-tag=" + session.local_tag);
}

std::uint32_t InviteSessions::NextCSeq(int id) const {
    auto found = m_sessions.find(id);
    const struct sip_dialog* dialog = found != m_sessions.end() && found->second->sess
                                          ? sipsess_dialog(found->second->sess)
                                          : nullptr;
    return dialog ? sip_dialog_lseq(dialog) : 0;
}

bool InviteSessions::Established(int id) const {
    auto found = m_sessions.find(id);
    return found != m_sessions.end() && !found->second->call_id.empty();
}

void InviteSessions::NoteDialog(Session& session, const sip_msg& msg) {
    // Our answer's ACK names us in To; the far end's answer names us in From.
    session.call_id = Text(msg.callid);
    session.local_tag = Text(session.outgoing ? msg.from.tag : msg.to.tag);
    session.remote_tag = Text(session.outgoing ? msg.to.tag : msg.from.tag);
}

void InviteSessions::End(int id) {
    Drop(id);
}

bool InviteSessions::Authorized(int id) const {
    auto found = m_sessions.find(id);
    return found != m_sessions.end() && found->second->authorized;
}

std::string InviteSessions::CallId(int id) const {
    auto found = m_sessions.find(id);
    if (found == m_sessions.end()) return {};
    if (const struct sip_msg* pending = found->second->pending) {
        return std::string(pending->callid.p, pending->callid.l);
    }
    const struct sip_dialog* dialog = sipsess_dialog(found->second->sess);
    const char* call_id = dialog ? sip_dialog_callid(dialog) : nullptr;
    return call_id ? call_id : "";
}

void InviteSessions::OnConnect(const sip_msg* msg, void* arg) {
    auto* self = static_cast<InviteSessions*>(arg);
    // libre's sessions make no dialog with a caller whose From has no tag,
    // as an RFC 2543 peer sends it: such a call could never be answered, so
    // it is turned down before anyone hears of it.
    if (!pl_isset(&msg->from.tag)) {
        self->Refuse(*msg, 400, sip::ReasonPhrase(400));
        return;
    }
    if (self->m_events) self->m_events->OnIncoming(*msg);
}

int InviteSessions::OnOffer(struct mbuf** description, const sip_msg* msg, void* arg) {
    auto* session = static_cast<Session*>(arg);
    InviteSessions* self = session->owner;
    self->NoteAnswer(*session, *msg);
    if (!self->m_events->OnPeerDescription(session->id, Body(*msg), true)) return EPROTO;
    *description = BodyBuffer(self->m_events->LocalDescription(session->id));
    return *description ? 0 : ENOMEM;
}

int InviteSessions::OnAnswer(const sip_msg* msg, void* arg) {
    auto* session = static_cast<Session*>(arg);
    session->owner->NoteAnswer(*session, *msg);
    return session->owner->m_events->OnPeerDescription(session->id, Body(*msg), false) ? 0 : EPROTO;
}

void InviteSessions::OnProgress(const sip_msg* msg, void* arg) {
    auto* session = static_cast<Session*>(arg);
    // Only a description starts early media; another body is not looked at.
    const bool sdp = msg_ctype_cmp(&msg->ctyp, "application", "sdp");
    session->owner->m_events->OnProgress(session->id, *msg, sdp ? Body(*msg) : std::string());
}

void InviteSessions::OnEstablished(const sip_msg* msg, void* arg) {
    auto* session = static_cast<Session*>(arg);
    session->owner->m_hops.Sent();
    NoteDialog(*session, *msg);
    session->owner->m_events->OnEstablished(session->id, *msg);
}

void InviteSessions::OnClose(int error, const sip_msg* msg, void* arg) {
    auto* session = static_cast<Session*>(arg);
    InviteSessions* self = session->owner;
    const int id = session->id;
    self->m_hops.Sent();
    if (session->outgoing && msg && msg->scode >= 200 && msg->scode < 300) {
        self->LeaveUnusableAnswer(*session, *msg);
    }
    self->Drop(id);
    self->m_events->OnClosed(id, error, msg);
}

void InviteSessions::NoteAnswer(Session& session, const sip_msg& msg) {
    if (!session.outgoing || msg.req || msg.scode < 200 || msg.scode >= 300) return;
    struct sip_dialog* dialog = sipsess_dialog(session.sess);
    if (!dialog || !sip::SecureHopOf(*dialog)) return;
    // A far end's own sips: address: the stack is pointed at it over TLS
    // or, where it cannot be, left to fail the ACK, which ends the call.
    if (!m_hops.Admit(*dialog)) return;
    mem_deref(session.secure_answer);
    session.secure_answer = static_cast<struct sip_msg*>(mem_ref(const_cast<sip_msg*>(&msg)));
    m_hops.Watch(session.id, *dialog);
}

bool InviteSessions::Admit(Session& session) {
    struct sip_dialog* dialog = session.sess ? sipsess_dialog(session.sess) : nullptr;
    if (!session.outgoing || !dialog || !sip_dialog_established(dialog)) return true;
    return m_hops.Admit(*dialog);
}

void InviteSessions::LeaveUnusableAnswer(Session& session, const sip_msg& answer) {
    struct sip_dialog* dialog = sipsess_dialog(session.sess);
    if (!dialog) return;
    // In a dialog that it made and can send in, libre has acknowledged the
    // answer and said goodbye itself.
    if (sip_dialog_established(dialog) && sip::StackSendsInDialog(*dialog, session.target_uri) &&
        m_hops.Reached(*dialog)) {
        return;
    }
    // libre makes no dialog of a 2xx without a readable Contact, and sends
    // nothing in one whose next hop it cannot reach (another scheme, another
    // transport): either way the answer stays unacknowledged, the far end
    // sending it again and keeping the call. The one target known is the
    // one the INVITE went to: the dialog is pointed at it, to acknowledge
    // the answer and say goodbye at once.
    int error = PointAtTarget(session, answer);
    if (!error) error = Acknowledge(*dialog, answer);
    if (!error) {
        (void)sip_drequestf(nullptr, m_stack, true, "BYE", dialog, 0, nullptr, nullptr, nullptr,
                            nullptr, "%sContent-Length: 0\r\n\r\n", m_user_agent_line.c_str());
    }
}

int InviteSessions::PointAtTarget(Session& session, const sip_msg& answer) {
    struct sip_dialog* dialog = sipsess_dialog(session.sess);
    if (!dialog || !answer.mb || !answer.ver.p) return EINVAL;
    const char* start = answer.ver.p;
    const char* end = reinterpret_cast<const char*>(answer.mb->buf + answer.mb->end);
    const std::string text(start, static_cast<std::size_t>(end - start));
    const std::size_t line_end = text.find("\r\n");
    if (line_end == std::string::npos) return EBADMSG;
    const std::string with_contact = text.substr(0, line_end + 2) + "Contact: <" +
                                     session.target_uri + ">\r\n" + text.substr(line_end + 2);
    struct mbuf* buffer = BodyBuffer(with_contact);
    struct sip_msg* patched = nullptr;
    int error = buffer ? sip_msg_decode(&patched, buffer) : ENOMEM;
    if (!error) {
        error = sip_dialog_established(dialog) ? sip_dialog_update(dialog, patched)
                                               : sip_dialog_create(dialog, patched);
    }
    // A Record-Route would still lead elsewhere.
    if (!error) error = sip::RouteToRemoteTarget(*dialog);
    mem_deref(patched);
    mem_deref(buffer);
    return error;
}

int InviteSessions::Acknowledge(struct sip_dialog& dialog, const sip_msg& answer) {
    return sip_drequestf(nullptr, m_stack, false, "ACK", &dialog, answer.cseq.num, nullptr, nullptr,
                         nullptr, nullptr, "Content-Length: 0\r\n\r\n");
}

void InviteSessions::AcknowledgeAtTarget(Session& session) {
    if (!session.secure_answer) return;
    if (PointAtTarget(session, *session.secure_answer) == 0) {
        (void)Acknowledge(*sipsess_dialog(session.sess), *session.secure_answer);
    }
    session.secure_answer = static_cast<struct sip_msg*>(mem_deref(session.secure_answer));
}

void InviteSessions::OnHopSettled(int id, bool reached) {
    Session* session = Find(id);
    if (!session) return;
    if (reached) {
        const std::string offer = std::exchange(session->waiting_offer, {});
        if (!offer.empty() && Modify(id, offer) != 0) {
            TV_LOG(id, VRX_TRACE_ESSENTIAL, "re-INVITE could not be sent");
        }
        return;
    }
    if (!session->secure_answer) return;
    // As for an answer whose Contact the stack cannot send to; the session
    // goes with its goodbye, which now takes the same way.
    AcknowledgeAtTarget(*session);
    Drop(id);
    m_events->OnClosed(id, ENOTCONN, nullptr);
}

int InviteSessions::OnAuth(char** user, char** password, const char* realm, void* arg) {
    auto* session = static_cast<Session*>(arg);
    if (!session->credentials) return EAUTH;
    const int error = session->credentials(user, password, realm, session->credentials_arg);
    if (!error) session->authorized = true;
    return error;
}

void InviteSessions::OnReferNotify(struct sip* stack, const sip_msg* msg, void* arg) {
    auto* session = static_cast<Session*>(arg);
    const int code =
        session->refer_lapsed ? 200 : session->owner->m_events->OnReferNotify(session->id, *msg);
    (void)sip::ReplyToNotify(stack, msg, {.code = code, .accept = {}});
}

void InviteSessions::OnReferClose(int error, const sip_msg* msg, const struct sipevent_substate*,
                                  void* arg) {
    auto* session = static_cast<Session*>(arg);
    // The stack is done with the subscription: our reference goes here, as
    // later it may be gone.
    session->refer = static_cast<struct sipsub*>(mem_deref(session->refer));
    if (session->refer_lapsed) {
        session->refer_lapsed = false;
        return;
    }
    session->owner->m_events->OnReferClosed(session->id, error, msg);
}

}  // namespace telvane::session
