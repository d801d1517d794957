#include "session/call_sessions.h"

#include <cstring>
#include <ctime>
#include <string_view>

#include "base/libre.h"
#include "calls/call_table.h"
#include "calls/object_owner.h"
#include "events/event_queue.h"
#include "kit/codec_lists.h"
#include "media/channel_setup.h"
#include "params/parameters.h"
#include "requests/record.h"
#include "requests/requests.h"
#include "sdp/local_description.h"
#include "sdp/sdp_text.h"
#include "service/service_handlers.h"
#include "session/apply_peer_media.h"
#include "sip/header_text.h"
#include "sip/reason_phrase.h"
#include "sip/request_stack.h"
#include "trace/trace.h"

namespace telvane::session {
namespace {

constexpr int kResponseTimeoutSeconds = 30;
// How long a cancelled INVITE may take to end: its transaction's own limit.
constexpr std::int64_t kCancelWaitMs = 34000;
// The bit of VRX_PARAM_SCRAMBLING that covers RTP and RTCP.
constexpr int kScrambleMediaBit = 0x2;

std::string Text(const struct pl& text) {
    return std::string(text.p ? text.p : "", text.l);
}

std::string SourceText(const sip_msg& msg) {
    if (!sa_isset(&msg.src, SA_ADDR)) return {};
    char address[64] = {};
    sa_ntop(&msg.src, address, sizeof address);
    return std::string(address) + ":" + std::to_string(sa_port(&msg.src));
}

std::vector<sdp::ListCodec> ListOf(const CallObject& call, const CodecLists& lists, VoiceKit* kit) {
    std::vector<sdp::ListCodec> list;
    const std::vector<int>& indices = call.codec_list ? *call.codec_list : lists.full;
    for (int index : indices) {
        KitCodec codec;
        if (!kit || kit->GetCodec(index, codec) < 0) continue;
        list.push_back({codec.payload_type, codec.name, codec.clock_rate, codec.packet_samples});
    }
    return list;
}

}  // namespace

CallSessions::CallSessions(ObjectOwner& engine, Requests& requests,
                           service::ServiceHandlers& service, const media::KitInterfaces& kit)
    : m_engine(engine), m_requests(requests), m_service(service), m_kit(kit) {}

CallSessions::~CallSessions() {
    Close();
}

int CallSessions::Open(struct sip* stack, sip::SipTls* tls) {
    return m_sessions.Open(stack, this, tls);
}

void CallSessions::Close() {
    m_sessions.Close();
    m_local_sounds.reset();
}

CallState* CallSessions::StateOf(CallObject& call) const {
    return call.call_state.get();
}

media::KitLog CallSessions::LogFor(int id) const {
    return [id](const std::string& line) { TV_LOG(id, VRX_TRACE_VOICE_KIT, "%s", line.c_str()); };
}

int CallSessions::SetUpChannel(CallObject& call, CallState& state) {
    const Parameters& params = m_engine.params();
    media::ChannelSettings settings;
    settings.rtp_port_min = params.Int(VRX_PARAM_RTP_PORT_MIN);
    settings.rtp_port_max = params.Int(VRX_PARAM_RTP_PORT_MAX);
    settings.scramble_media = (params.Int(VRX_PARAM_SCRAMBLING) & kScrambleMediaBit) != 0;
    // The microphone stays closed until the call is answered.
    settings.microphone_muted = true;
    const int result = media::SetUpChannel(state.media.channel, settings);
    if (result != 0) return result;
    call.rtp_port = static_cast<std::uint16_t>(state.media.channel.receive_port());
    m_engine.calls().PublishChannel(call, state.media.channel.channel());
    m_engine.ApplyMicrophone(call);
    return 0;
}

void CallSessions::OnIncoming(const sip_msg& msg) {
    TV_LOG(0, VRX_TRACE_DETAIL, "onNewSession");
    const bool has_sdp =
        msg_ctype_cmp(&msg.ctyp, "application", "sdp") && msg.mb && mbuf_get_left(msg.mb) > 0;
    if (!has_sdp) {
        m_sessions.Refuse(msg, 488, "Not Acceptable Here");
        return;
    }
    CallObject* call = m_engine.calls().Allocate();
    if (!call) {
        m_sessions.Refuse(msg, 503, "Service Unavailable");
        return;
    }
    const int id = call->id();
    call->kind = VRX_KIND_INCOMING_CALL;
    // A call that came through one of our registrations goes back through
    // that registration's proxy; any other has no proxy, and nothing builds
    // a URI toward it.
    const CallObject* registration = m_requests.RegistrationFor(msg.src, Text(msg.to.uri.user));
    int registration_id = 0;
    if (registration) {
        call->proxy_host = registration->proxy_host;
        call->proxy_port = registration->proxy_port;
        registration_id = registration->id();
    } else {
        call->proxy_port = -1;
    }
    // A call taken is answered from the program's preferences; the full
    // list is only for calls placed without credentials.
    call->codec_list = &m_engine.codecs().preferred;
    auto state = std::make_shared<CallState>(m_sessions, id, m_kit, LogFor(id));
    state->local_address = sip::AddressText(msg.dst);
    call->call_state = state;
    const std::string body = InviteSessions::Body(msg);
    const std::optional<sdp::Session> offer = sdp::Parse(body);
    if (SetUpChannel(*call, *state) != 0) {
        m_sessions.Refuse(msg, 503, "Service Unavailable");
        m_engine.EndAndFree(*call);
        return;
    }
    if (m_sessions.Take(id, msg) != 0) {
        m_sessions.Refuse(msg, 500, "Server Internal Error");
        m_engine.EndAndFree(*call);
        return;
    }
    if (!offer || !OnPeerDescription(id, body, true)) {
        m_sessions.Reject(id, 488);
        m_engine.EndAndFree(*call);
        return;
    }
    const std::string source = SourceText(msg);
    const std::string caller_name = Text(msg.from.dname);
    const std::string caller_id = Text(msg.from.uri.user);
    VrxIncomingCallEvent event{};
    event.call_id = id;
    event.source_address = source.c_str();
    event.caller_name = caller_name.c_str();
    event.caller_id = caller_id.c_str();
    event.caller_ip_address = offer->connection_address.c_str();
    event.registration_id = registration_id;
    event.response_timeout = kResponseTimeoutSeconds;
    call->events_on = true;
    m_engine.events().IncomingCall(event);
    // Delivered at once, the listeners may have refused the call already.
    if (CallObject* offered = m_engine.calls().Find(id)) ReportTransferCapability(*offered, msg);
}

bool CallSessions::OnPeerDescription(int id, const std::string& text, bool offer) {
    TV_LOG(id, VRX_TRACE_DETAIL, offer ? "onOffer" : "onAnswer");
    CallObject* call = m_engine.calls().Find(id);
    CallState* state = call ? StateOf(*call) : nullptr;
    if (!state) return false;
    // A far end that gave its description with the early media may leave
    // it out of the 2xx; the media already runs on it.
    if (!offer && text.empty() && state->early_media) return true;
    const std::optional<sdp::Session> peer = sdp::Parse(text);
    if (!peer || !ApplyDescription(*call, *state, *peer)) {
        if (offer) {
            // A refused re-offer leaves the call as it was, sending too.
            if (m_sessions.Established(id)) ApplyChannelHold(*call);
            return false;
        }
        // libre acknowledges the answer whatever we say: the first one's
        // session it then ends, a re-INVITE's it keeps, which would leave
        // the call connected and silent.
        state->answer_refused = true;
        if (m_sessions.Established(id)) m_engine.ScheduleWork(*call);
        return false;
    }
    if (offer) {
        sdp::LocalSide local = LocalSideOf(*call, *state);
        local.want_hold = call->hold_in_effect;
        state->local_sdp = Stamped(*state, sdp::BuildAnswer(local, *peer));
        // A far end that holds us or takes us off hold says so in its offer.
        if (m_sessions.Established(id)) ReportHold(*call);
    } else if (call->reinvite_outstanding) {
        ReinviteCompleted(*call);
    }
    return true;
}

sdp::LocalSide CallSessions::LocalSideOf(CallObject& call, const CallState& state) const {
    sdp::LocalSide local;
    local.local_address = state.local_address;
    local.rtp_port = call.rtp_port;
    local.now_seconds = static_cast<std::int64_t>(std::time(nullptr));
    local.codecs = CodecsOf(call);
    const Parameters& params = m_engine.params();
    local.ptime_ms = params.Int(VRX_PARAM_PACKET_TIME);
    local.g723_annex_a = params.Int(VRX_PARAM_ANNEX_A) != 0;
    local.g729_annex_b = params.Int(VRX_PARAM_ANNEX_B) != 0;
    return local;
}

std::string CallSessions::Stamped(CallState& state, sdp::Session session) {
    if (state.sdp_session_id.empty()) {
        state.sdp_session_id = session.session_id;
        state.sdp_version = std::stoull("0" + session.session_version);
    } else {
        session.session_id = state.sdp_session_id;
        session.session_version = std::to_string(++state.sdp_version);
    }
    return sdp::ToText(session);
}

std::string CallSessions::LocalDescription(int id) {
    CallObject* call = m_engine.calls().Find(id);
    CallState* state = call ? StateOf(*call) : nullptr;
    return state ? state->local_sdp : std::string();
}

std::vector<sdp::ListCodec> CallSessions::CodecsOf(const CallObject& call) const {
    return ListOf(call, m_engine.codecs(), m_engine.kit());
}

void CallSessions::PlayTone(CallObject& call, int text_parameter, const char* default_text) {
    CallState* state = StateOf(call);
    if (!state) return;
    media::PlayProgressTone(state->media, m_engine.params().Text(text_parameter), default_text);
    ApplyPlayout(call);
}

HoldState CallSessions::HoldOf(const CallObject& call) {
    HoldState hold;
    hold.we_hold = call.hold_wanted;
    hold.transfer_partner = call.transfer_partner != 0;
    hold.speaker_muted = call.speaker_muted;
    return hold;
}

void CallSessions::ApplyPlayout(CallObject& call) {
    CallState* state = StateOf(call);
    if (state) state->media.channel.SetPlayout(PlayoutWanted(HoldOf(call), state->held_by_peer));
}

int CallSessions::PlayWavFile(CallObject& call, const std::string& file, bool loop) {
    CallState* state = StateOf(call);
    if (!state || !state->media.channel.has_channel() || !m_kit.file) return -1;
    media::ChannelContext* channel = &state->media.channel;
    if (!PlayoutWanted(HoldOf(call), state->held_by_peer)) {
        if (!m_local_sounds) {
            m_local_sounds = std::make_unique<media::ChannelContext>(m_kit, LogFor(0));
        }
        if (!m_local_sounds->has_channel()) {
            if (m_local_sounds->Create() < 0) return -1;
            m_local_sounds->SetPlayout(true);
        }
        channel = m_local_sounds.get();
    }
    return media::PlayWavFile(*channel, file, loop);
}

int CallSessions::StopPlayingWavFile(CallObject& call) {
    CallState* state = StateOf(call);
    if (!state || !state->media.channel.has_channel() || !m_kit.file) return -1;
    int result = m_kit.file->StopPlayingFileLocally(state->media.channel.channel());
    if (m_local_sounds && m_local_sounds->has_channel()) {
        result = m_kit.file->StopPlayingFileLocally(m_local_sounds->channel());
    }
    return result;
}

int CallSessions::PrepareOutgoing(CallObject& call) {
    auto state = std::make_shared<CallState>(m_sessions, call.id(), m_kit, LogFor(call.id()));
    call.call_state = state;
    const int result = SetUpChannel(call, *state);
    if (result != 0) call.call_state.reset();
    return result;
}

bool CallSessions::SendInvite(CallObject& call, const std::string& request_uri,
                              const std::string& local_address, const std::string& from_uri,
                              const std::string& common_headers) {
    CallState* state = StateOf(call);
    if (!state) return false;
    state->local_address = local_address;
    // Another attempt after a failure starts over: nothing of the earlier
    // far end's description holds any more.
    state->sdp_session_id.clear();
    state->local_sdp = Stamped(*state, sdp::BuildOffer(LocalSideOf(call, *state)));
    state->early_media = false;
    state->answer_refused = false;
    state->held_by_peer = false;
    state->media_started = false;
    state->media.channel.SetSending(false);

    OutgoingInvite invite;
    invite.target_uri = request_uri;
    invite.from_uri = from_uri;
    // The display name goes between quotes: its own quotes and
    // backslashes are escaped.
    for (char c : call.display_name.value_or("")) {
        if (c == '"' || c == '\\') invite.from_name += '\\';
        invite.from_name += c;
    }
    invite.contact_user = call.user.empty() ? "anonymous" : call.user;
    invite.sdp_offer = state->local_sdp;
    if (call.password) {
        // Credentials only for a challenger that passes the server and
        // realm checks.
        invite.credentials = Requests::CredentialsHandler();
        invite.credentials_arg = m_requests.CredentialsArg(call);
    } else {
        invite.headers += "Alert-Info: <http://127.0.0.1/Bellcore-dr2>\r\n";
    }
    for (const std::string& token : call.required_extensions) {
        invite.headers += "Proxy-Require: " + token + "\r\n";
    }
    invite.headers += common_headers;
    // A tag the program set that is not a token would end the header.
    const Parameters& params = m_engine.params();
    if (params.Int(VRX_PARAM_REQUIRE_CALL_DETAIL) != 0 &&
        sip::SafeToken(params.Text(VRX_PARAM_CALL_DETAIL_TAG))) {
        invite.headers += "Require: " + params.Text(VRX_PARAM_CALL_DETAIL_TAG) + "\r\n";
    }
    const int error = m_sessions.Connect(call.id(), invite);
    if (error) {
        TV_LOG(call.id(), VRX_TRACE_DETAIL, "INVITE could not be sent: %d", error);
        return false;
    }
    call.request_sent = true;
    // The service's call-detail record names the call by this Call-ID.
    m_engine.calls().RememberCall(call.id(), m_sessions.CallId(call.id()));
    return true;
}

void CallSessions::OnProgress(int id, const sip_msg& msg, const std::string& sdp) {
    TV_LOG(id, VRX_TRACE_DETAIL, "onProvisional");
    CallObject* call = m_engine.calls().Find(id);
    if (!call) return;
    call->last.Clear();
    call->last.code = msg.scode;
    call->last.reason = Text(msg.reason);
    m_service.ReadRate(*call, &msg);
    if (msg.scode == 100) {
        m_engine.SetStatus(*call, VRX_CALL_STAT_TRYING);
    } else if (msg.scode == 180) {
        // Once the far end's early media runs, what the caller hears is
        // the far end's: a 180 that comes after it (proxies may reorder
        // provisional responses) starts no ring-back over it.
        const CallState* state = StateOf(*call);
        if (!state || !state->early_media) PlayTone(*call, VRX_PARAM_RING_BACK_TONE, "440+480;2;4");
        m_engine.SetStatus(*call, VRX_CALL_STAT_RINGING);
    } else if (msg.scode == 183) {
        m_engine.SetStatus(*call, VRX_CALL_STAT_SESSION_PROGRESS);
    }
    if (msg.scode > 100 && !m_requests.ServerCheck(*call, &msg)) {
        m_sessions.End(id);
        m_engine.EndAndFree(*call);
        return;
    }
    if (!sdp.empty() && !OnEarlyMedia(*call, sdp)) {
        call->last.Clear();
        call->last.code = 488;
        call->last.reason = "Not Acceptable Here";
        m_sessions.End(id);
        m_engine.EndAndFree(*call);
    }
}

bool CallSessions::OnEarlyMedia(CallObject& call, const std::string& sdp) {
    TV_LOG(call.id(), VRX_TRACE_DETAIL, "onEarlyMedia");
    CallState* state = StateOf(call);
    const std::optional<sdp::Session> peer = sdp::Parse(sdp);
    // The far end's early audio (an announcement, its own ring-back) plays
    // in place of ours from here on.
    if (!state || !peer || !ApplyDescription(call, *state, *peer)) return false;
    state->early_media = true;
    return true;
}

bool CallSessions::ApplyDescription(CallObject& call, CallState& state, const sdp::Session& peer) {
    const Parameters& params = m_engine.params();
    sdp::ApplySettings settings;
    settings.ptime_ms = params.Int(VRX_PARAM_PACKET_TIME);
    settings.g723_annex_a = params.Int(VRX_PARAM_ANNEX_A);
    settings.g729_annex_b = params.Int(VRX_PARAM_ANNEX_B);
    const RtcpSettings rtcp{params.Int(VRX_PARAM_CNAME_FROM_USER) != 0, LocalUserName()};
    const ApplyResult result =
        ApplyPeerDescription(state.media, peer, CodecsOf(call), settings, HoldOf(call), rtcp);
    if (!result.accepted) return false;
    state.held_by_peer = result.held_by_peer;
    state.media_started = true;
    return true;
}

void CallSessions::OnEstablished(int id, const sip_msg& msg) {
    TV_LOG(id, VRX_TRACE_DETAIL, "onConnected");
    CallObject* call = m_engine.calls().Find(id);
    if (!call) return;
    if (call->kind != VRX_KIND_OUTGOING_CALL) {
        // The ACK of our answer: a hold asked for while the call rang or
        // waited for it goes out now.
        if (call->WantsHold() != call->hold_in_effect) m_engine.ScheduleWork(*call);
        return;
    }
    // From here on every answer must carry its description.
    if (CallState* state = StateOf(*call)) state->early_media = false;
    m_service.ReadRate(*call, &msg);
    call->request_sent = false;
    call->proxy_callback = nullptr;
    call->last.Clear();
    call->last.code = msg.scode;
    call->last.reason = Text(msg.reason);
    if (!m_requests.RealmAndServerCheck(*call, &msg, m_sessions.Authorized(id))) {
        call->last.code = 403;
        m_engine.SetStatus(*call, VRX_CALL_STAT_ENDED);
        call->events_on = false;
        m_sessions.End(id);
        m_engine.EndAndFree(*call);
        return;
    }
    // The program learns whether the call can be transferred before it
    // learns that the call is answered.
    ReportTransferCapability(*call, msg);
    // A hold asked for while the call rang goes out now.
    if (call->WantsHold() != call->hold_in_effect) m_engine.ScheduleWork(*call);
    m_engine.SetStatus(*call, VRX_CALL_STAT_ANSWERED);
}

void CallSessions::OnClosed(int id, int error, const sip_msg* msg) {
    TV_LOG(id, VRX_TRACE_DETAIL, "onTerminated");
    CallObject* call = m_engine.calls().Find(id);
    if (!call) return;
    TV_LOG(id, VRX_TRACE_DETAIL, "session closed (%d)", error);
    call->request_sent = false;
    const bool outgoing = call->kind == VRX_KIND_OUTGOING_CALL;
    // A call in or after a transfer was answered too.
    const bool answered = call->status == VRX_CALL_STAT_ANSWERED ||
                          call->status == VRX_CALL_STAT_CONNECTED ||
                          (call->status >= VRX_CALL_STAT_TRANSFERRING &&
                           call->status <= VRX_CALL_STAT_TRANSFER_CANCELED);
    if (StateOf(*call) && StateOf(*call)->answer_refused) {
        // The far end's answer could not be used: libre has said goodbye.
        EndRefusedAnswer(*call);
        return;
    }
    if (msg) {
        RecordMessage(*call, msg);
    } else if (outgoing && !answered && error) {
        // No final response came: a transaction timeout counts as 408.
        m_requests.RecordFailure(*call, error);
    } else {
        call->last.Clear();
    }
    if (AwaitsReplacement(*call)) return;
    DropTransferOnEnd(*call);
    if (outgoing && !answered && call->last.code >= 300) {
        TV_LOG(id, VRX_TRACE_DETAIL, "onFailure");
        m_engine.SetStatus(*call, VRX_CALL_STAT_FAILED);
        if (call->proxy_callback) {
            // Another address or another proxy may still take the call.
            m_requests.Run(*call, Requests::kAfterFailure);
            return;
        }
        if (EndAsBusy(*call)) return;
    }
    m_engine.EndAndFree(*call);
}

void CallSessions::EndRefusedAnswer(CallObject& call) {
    TV_LOG(call.id(), VRX_TRACE_DETAIL, "answer refused: no destination to send to");
    DropTransferOnEnd(call);
    call.last.Clear();
    call.last.code = 488;
    call.last.reason = "Not Acceptable Here";
    m_sessions.End(call.id());
    m_engine.EndAndFree(call);
}

bool CallSessions::EndAsBusy(CallObject& call) {
    const int code = call.last.code;
    const bool busy = code == 486 || code == 600;
    const bool congested = code == 480 || code == 500 || code == 503;
    if (call.kind != VRX_KIND_OUTGOING_CALL || (!busy && !congested)) return false;
    m_engine.SetStatus(call, VRX_CALL_STAT_BUSY);
    const int text = busy ? VRX_PARAM_BUSY_TONE : VRX_PARAM_CONGESTION_TONE;
    if (m_engine.params().Text(text).empty()) {
        m_engine.EndAndFree(call);
        return true;
    }
    // The tone plays until the program hangs up.
    PlayTone(call, text, busy ? "480+620;0.5;0.5" : "480+620;0.25;0.25");
    if (CallState* state = StateOf(call)) {
        state->media.channel.SetSending(false);
        state->media.channel.SetListening(false);
    }
    return true;
}

int CallSessions::EndUnanswered(CallObject& call, int error) {
    TV_LOG(call.id(), VRX_TRACE_DETAIL, "answer not sent (%d): refused with 500", error);
    call.last.Clear();
    call.last.code = 500;
    call.last.reason = sip::ReasonPhrase(500);
    m_engine.EndAndFree(call);
    return VRX_FAILED;
}

int CallSessions::Ring(CallObject& call) {
    if (call.kind != VRX_KIND_INCOMING_CALL || !m_sessions.Has(call.id())) {
        return VRX_ERR_INVALID_CALL_ID;
    }
    const int error = m_sessions.Ring(call.id());
    return error ? EndUnanswered(call, error) : VRX_SUCCESS;
}

int CallSessions::Answer(CallObject& call) {
    CallState* state = StateOf(call);
    if (call.kind != VRX_KIND_INCOMING_CALL || !state || !m_sessions.Has(call.id())) {
        return VRX_ERR_INVALID_CALL_ID;
    }
    call.last.Clear();
    const int error = m_sessions.Answer(call.id(), state->local_sdp);
    if (error) return EndUnanswered(call, error);
    // Connected: the microphone opens unless the program wants it muted.
    m_engine.SetStatus(call, VRX_CALL_STAT_CONNECTED);
    return VRX_SUCCESS;
}

int CallSessions::Reject(CallObject& call, int code) {
    if (call.kind != VRX_KIND_INCOMING_CALL || !m_sessions.Has(call.id())) {
        return VRX_ERR_INVALID_CALL_ID;
    }
    const int error = m_sessions.Reject(call.id(), code);
    if (error) return EndUnanswered(call, error);
    call.last.code = code;
    m_engine.EndAndFree(call);
    return VRX_SUCCESS;
}

bool CallSessions::Hangup(CallObject& call) {
    if (call.IsCall()) DropTransferOnEnd(call);
    if (!call.IsCall() || !m_sessions.Has(call.id())) return false;
    const bool rings_out =
        call.kind == VRX_KIND_OUTGOING_CALL &&
        (call.status == VRX_CALL_STAT_TRYING || call.status == VRX_CALL_STAT_SESSION_PROGRESS ||
         call.status == VRX_CALL_STAT_RINGING);
    const std::string call_id = rings_out ? m_sessions.CallId(call.id()) : std::string();
    if (call_id.empty()) {
        call.last.Clear();
        m_sessions.End(call.id());
        m_engine.EndAndFree(call);
        return true;
    }
    // libre cancels the INVITE and acknowledges its end; the final
    // response says how the call ended: 487 as asked, or a refusal that
    // crossed the CANCEL.
    m_cancelling[call_id] = call.id();
    m_sessions.End(call.id());
    if (CallState* state = StateOf(call)) {
        media::ChannelContext& channel = state->media.channel;
        if (m_kit.file && channel.has_channel())
            m_kit.file->StopPlayingFileLocally(channel.channel());
        channel.SetSending(false);
        channel.SetListening(false);
    }
    m_engine.AwaitCancelled(call, kCancelWaitMs);
    return true;
}

void CallSessions::NoteReceived(const std::uint8_t* bytes, std::size_t length) {
    constexpr std::string_view kStatusLine = "SIP/2.0 ";
    if ((m_cancelling.empty() && m_reinviting.empty()) || length < kStatusLine.size() + 3 ||
        std::memcmp(bytes, kStatusLine.data(), kStatusLine.size()) != 0 ||
        bytes[kStatusLine.size()] < '2') {
        return;
    }
    struct mbuf* buffer = mbuf_alloc(length);
    if (!buffer) return;
    mbuf_write_mem(buffer, bytes, length);
    buffer->pos = 0;
    struct sip_msg* msg = nullptr;
    if (sip_msg_decode(&msg, buffer) == 0 && msg->scode >= 200 &&
        pl_strcmp(&msg->cseq.met, "INVITE") == 0) {
        const std::string call_id = Text(msg->callid);
        const auto found = m_cancelling.find(call_id);
        if (found != m_cancelling.end()) {
            const int id = found->second;
            m_cancelling.erase(found);
            if (CallObject* call = m_engine.calls().Find(id)) EndCancelled(*call, msg);
        } else if (msg->scode >= 300) {
            NoteReinviteRefusal(call_id, *msg);
        }
    }
    mem_deref(msg);
    mem_deref(buffer);
}

void CallSessions::EndCancelled(CallObject& call, const sip_msg* msg) {
    m_engine.calls().StopTimer(call);
    if (msg && msg->scode < 300) {
        // Answered as the CANCEL crossed it: libre says goodbye at once.
        call.last.Clear();
    } else if (msg) {
        RecordMessage(call, msg);
    } else {
        call.last.Clear();
        call.last.code = 487;
        call.last.reason = "Request Cancelled";
    }
    if (msg && EndAsBusy(call)) return;
    m_engine.EndAndFree(call);
}

void CallSessions::CancelWaitOver(CallObject& call) {
    std::erase_if(m_cancelling, [&](const auto& entry) { return entry.second == call.id(); });
    EndCancelled(call, nullptr);
}

}  // namespace telvane::session
