#pragma once

#include <map>
#include <memory>
#include <string>

#include <vector>

#include "media/call_media.h"
#include "requests/requests.h"
#include "sdp/local_description.h"
#include "session/apply_peer_media.h"
#include "session/invite_sessions.h"

namespace telvane {
class ObjectOwner;
namespace service {
class ServiceHandlers;
}
struct CallObject;
}  // namespace telvane

namespace telvane::session {

// What a call keeps beyond the engine's record: its media and the
// description it answers with. Going with the record, it drops the call's
// session (no news follows) and its channel.
struct CallState {
    CallState(InviteSessions& sessions, int id, const media::KitInterfaces& kit, media::KitLog log)
        : sessions(&sessions), id(id), media(kit, std::move(log)) {}
    ~CallState() { sessions->End(id); }
    CallState(const CallState&) = delete;
    CallState& operator=(const CallState&) = delete;

    InviteSessions* sessions;
    int id;
    media::CallMedia media;
    std::string local_sdp;
    // The address our SIP names for this call (the transport's toward the
    // proxy, or the one the INVITE came to); the SDP names it too.
    std::string local_address;
    bool held_by_peer = false;
    // The far end's description has been applied: the channel has
    // somewhere to send to.
    bool media_started = false;
    // The origin line of every description we give: one session id, a
    // version that rises with each.
    std::string sdp_session_id;
    std::uint64_t sdp_version = 0;
    // The far end's description from a provisional response is applied.
    bool early_media = false;
    // The far end answered our offer with a description that cannot be
    // sent to: the call ends, the program told why.
    bool answer_refused = false;
};

// The engine's calls on their invite sessions: incoming calls offered to
// the listeners, and what Ring, Answer, Reject and Hangup do to a session.
// Everything runs under the engine lock.
class CallSessions final : public CallSender, private InviteEvents {
  public:
    CallSessions(ObjectOwner& engine, Requests& requests, service::ServiceHandlers& service,
                 const media::KitInterfaces& kit);
    ~CallSessions();
    CallSessions(const CallSessions&) = delete;
    CallSessions& operator=(const CallSessions&) = delete;

    // `tls` for a stack on TLS.
    int Open(struct sip* stack, sip::SipTls* tls = nullptr);
    void Close();

    // The outgoing call's channel, made when the call is created: 0,
    // VRX_ERR_FAILED_TO_CREATE_CHANNEL or VRX_FAILED_TO_ALLOCATE_PORT_IN_RANGE.
    int PrepareOutgoing(CallObject& call);
    // CallSender
    bool SendInvite(CallObject& call, const std::string& request_uri,
                    const std::string& local_address, const std::string& from_uri,
                    const std::string& common_headers) override;
    // CallSender
    void SetUserAgent(const std::string& text) override { m_sessions.SetUserAgent(text); }

    // VRX_ERR_INVALID_CALL_ID without a live incoming session. VRX_FAILED
    // when the stack would not send the answer: the caller had 500 instead
    // and the call has ended with it.
    int Ring(CallObject& call);
    int Answer(CallObject& call);
    int Reject(CallObject& call, int code);
    // Ends the call's session when it has one (BYE or CANCEL), reports
    // VRX_CALL_STAT_ENDED and frees the call. False when it has none. A call
    // that rings out waits for its INVITE's final response, which ends it.
    bool Hangup(CallObject& call);
    // A received datagram: the final response to a cancelled INVITE ends
    // its call with that response's code and reason.
    void NoteReceived(const std::uint8_t* bytes, std::size_t length);
    // No final response came to a cancelled INVITE in time.
    void CancelWaitOver(CallObject& call);
    // A call refused as busy or congested that no proxy will take any
    // more: VRX_CALL_STAT_BUSY, and the busy or congestion tone plays until
    // the program hangs up. False for other endings, which the caller
    // reports.
    bool EndAsBusy(CallObject& call);

    // Hold and Unhold: 0.
    int SetHold(CallObject& call, bool wanted);
    // Blind transfer to dialled text: 0, VRX_FAILED for text that would
    // break the Refer-To, VRX_ERR_NOT_SUPPORTED when the call cannot be
    // transferred, VRX_INCORRECT_CALL_STATE when it takes part in one.
    int TransferBlind(CallObject& call, const std::string& destination);
    // Attended transfer of `call` to the far end of `other`; the REFER
    // goes on `call` once both are held.
    int TransferAttended(CallObject& call, CallObject& other);
    // VRX_INCORRECT_CALL_STATE unless the call is in a blind transfer.
    int CancelTransfer(CallObject& call);
    // Answers a new incoming call 302 toward the destination.
    int Redirect(CallObject& call, const std::string& destination);
    // The engine thread's turn: a transfer's outcome, then the hold step.
    void RunWork(CallObject& call);
    void TransferTimedOut(CallObject& call);

    // Playout follows the hold state and the loudspeaker mute.
    void ApplyPlayout(CallObject& call);
    // A WAV file on the call's channel, or on the shared local player when
    // the call's own playout is off, so that it is still heard.
    int PlayWavFile(CallObject& call, const std::string& file, bool loop);
    int StopPlayingWavFile(CallObject& call);

  private:
    void OnProgress(int id, const sip_msg& msg, const std::string& sdp) override;
    bool OnPeerDescription(int id, const std::string& sdp, bool offer) override;
    std::string LocalDescription(int id) override;
    void OnEstablished(int id, const sip_msg& msg) override;
    void OnClosed(int id, int error, const sip_msg* msg) override;
    void OnIncoming(const sip_msg& msg) override;
    int OnReferNotify(int id, const sip_msg& msg) override;
    void OnReferClosed(int id, int error, const sip_msg* msg) override;
    // Starts the call's media on a provisional response's description;
    // false when it cannot be used.
    bool OnEarlyMedia(CallObject& call, const std::string& sdp);
    bool ApplyDescription(CallObject& call, CallState& state, const sdp::Session& peer);

    CallState* StateOf(CallObject& call) const;
    media::KitLog LogFor(int id) const;
    int SetUpChannel(CallObject& call, CallState& state);
    std::vector<sdp::ListCodec> CodecsOf(const CallObject& call) const;
    void PlayTone(CallObject& call, int text_parameter, const char* default_text);
    static HoldState HoldOf(const CallObject& call);
    // The next description of ours: `session` with this call's origin id
    // and the next version.
    static std::string Stamped(CallState& state, sdp::Session session);
    sdp::LocalSide LocalSideOf(CallObject& call, const CallState& state) const;

    // Hold and transfer steps (hold_and_transfer.cpp).
    void HoldStep(CallObject& call);
    void SendRefer(CallObject& call);
    void ReinviteCompleted(CallObject& call);
    // A final failure that answers the call's outstanding re-INVITE, seen
    // before the SIP stack, which gives no news of it; the engine thread
    // takes it up in ReinviteRefused.
    void NoteReinviteRefusal(const std::string& call_id, const sip_msg& msg);
    void ReinviteRefused(CallObject& call);
    void ReportHold(CallObject& call);
    void ApplyChannelHold(CallObject& call);
    void ReportTransferCapability(CallObject& call, const sip_msg& msg);
    // Forced status report: queued even when the status stays.
    void ReportStatus(CallObject& call, int status);
    // The call and its partner, in that order; the partner is nullptr for a
    // blind transfer or a partner gone.
    CallObject* PartnerOf(CallObject& call);
    void TransferRejected(CallObject& call);
    void TransferCompleted(CallObject& call);
    // Forgets the call's part in a transfer (timer, subscription, partner).
    void ClearTransfer(CallObject& call);
    // A call whose session ends drops its transfer; an attended partner
    // ends too.
    void DropTransferOnEnd(CallObject& call);
    // Whether the call is the one an attended transfer replaces, its REFER
    // gone out: the target leaving it is how the replacement shows, so its
    // end waits for the transfer's outcome.
    bool AwaitsReplacement(CallObject& call);
    // Ends a call whose far end answered with a description that cannot
    // be used.
    void EndRefusedAnswer(CallObject& call);
    // Ends an incoming call whose answer the stack would not send (`error`):
    // the caller had 500 in its place. VRX_FAILED.
    int EndUnanswered(CallObject& call, int error);
    // The end of a cancelled INVITE: `msg` its final response, or none.
    void EndCancelled(CallObject& call, const sip_msg* msg);

    ObjectOwner& m_engine;
    Requests& m_requests;
    service::ServiceHandlers& m_service;
    media::KitInterfaces m_kit;
    InviteSessions m_sessions;
    // Made on first use, playout on; goes when the sessions close.
    std::unique_ptr<media::ChannelContext> m_local_sounds;
    // Cancelled INVITEs by Call-ID, each with its call's id.
    std::map<std::string, int> m_cancelling;
    // Calls with a re-INVITE out, by Call-ID.
    std::map<std::string, int> m_reinviting;
};

}  // namespace telvane::session
