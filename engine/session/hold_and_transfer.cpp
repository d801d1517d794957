// Hold by re-INVITE, transfer by REFER and redirection by 302. One step
// function drives a call: at most one re-INVITE is out per call, and a
// REFER goes only once the calls it concerns are held.

#include <strings.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "base/libre.h"
#include "calls/call_table.h"
#include "calls/object_owner.h"
#include "events/event_queue.h"
#include "requests/requests.h"
#include "requests/uri_text.h"
#include "service/service_handlers.h"
#include "session/call_sessions.h"
#include "sip/granted_time.h"
#include "sip/header_text.h"
#include "sip/request_stack.h"
#include "trace/trace.h"

namespace telvane::session {
namespace {

constexpr std::int64_t kTransferWaitMs = 60000;
// A re-INVITE refused with a glare or a retry time goes out this many times
// at most, the first one counted; a retry time longer than this many seconds
// is not waited for.
constexpr std::uint32_t kReinviteAttempts = 2;
constexpr std::uint32_t kLongestRetryAfterSeconds = 10;

// The address a redirection or blind transfer names: the destination at
// the call's proxy.
std::string AtProxy(const std::string& user, const CallObject& call) {
    return "sip:" + user + "@" + call.proxy_host + ":" + std::to_string(call.proxy_port);
}

bool HasProxy(const CallObject& call) {
    return !call.proxy_host.empty() && call.proxy_port > 0 && sip::SafeHost(call.proxy_host);
}

// Whether one of the message's Allow headers lists the method.
bool AllowsMethod(const sip_msg& msg, const char* method) {
    bool found = false;
    for (struct le* le = msg.hdrl.head; le && !found; le = le->next) {
        const auto* header = static_cast<const struct sip_hdr*>(le->data);
        if (header->id != SIP_HDR_ALLOW) continue;
        std::string_view list(header->val.p, header->val.l);
        while (!list.empty() && !found) {
            std::size_t comma = list.find(',');
            std::string_view item = list.substr(0, comma);
            while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) {
                item.remove_prefix(1);
            }
            while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) {
                item.remove_suffix(1);
            }
            found = item.size() == std::strlen(method) &&
                    strncasecmp(item.data(), method, item.size()) == 0;
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        }
    }
    return found;
}

}  // namespace

int CallSessions::SetHold(CallObject& call, bool wanted) {
    if (call.hold_wanted == wanted) return VRX_SUCCESS;
    call.hold_wanted = wanted;
    ApplyChannelHold(call);
    HoldStep(call);
    return VRX_SUCCESS;
}

void CallSessions::ApplyChannelHold(CallObject& call) {
    CallState* state = StateOf(call);
    if (!state) return;
    ApplyPlayout(call);
    if (state->media_started) {
        state->media.channel.SetSending(!call.WantsHold() && !state->held_by_peer);
    }
}

void CallSessions::HoldStep(CallObject& call) {
    CallState* state = StateOf(call);
    if (!state || call.reinvite_outstanding) return;
    const bool wanted = call.WantsHold();
    if (wanted != call.hold_in_effect || call.reoffer_forced) {
        // Not before the dialog stands: the answer runs the step again.
        if (!m_sessions.Established(call.id())) return;
        call.reoffer_forced = false;
        call.hold_offered = wanted;
        sdp::LocalSide local = LocalSideOf(call, *state);
        local.want_hold = wanted;
        local.resume = !wanted;
        state->local_sdp = Stamped(*state, sdp::BuildOffer(local));
        TV_LOG(call.id(), VRX_TRACE_DETAIL, "re-INVITE: %s", wanted ? "hold" : "resume");
        const std::uint32_t cseq = m_sessions.NextCSeq(call.id());
        if (m_sessions.Modify(call.id(), state->local_sdp) == 0) {
            call.reinvite_outstanding = true;
            call.reinvite_cseq = cseq;
            call.reinvite_refusal = 0;
            // Calls that ended with a re-INVITE out go here.
            std::erase_if(m_reinviting, [this](const auto& entry) {
                const CallObject* other = m_engine.calls().Find(entry.second);
                return !other || !other->reinvite_outstanding;
            });
            m_reinviting[m_sessions.CallId(call.id())] = call.id();
        }
        return;
    }
    if (call.transfer_partner != 0 && !call.refer_sent) SendRefer(call);
}

CallObject* CallSessions::PartnerOf(CallObject& call) {
    if (call.transfer_partner == 0 || call.transfer_partner == call.id()) return nullptr;
    return m_engine.calls().Find(call.transfer_partner);
}

void CallSessions::SendRefer(CallObject& call) {
    call.refer_sent = true;
    CallObject* partner = PartnerOf(call);
    const bool attended = call.transfer_partner != call.id();
    const std::string replaces = attended && partner ? m_sessions.ReplacesOf(partner->id()) : "";
    sip::RequestStack* stack = m_requests.stack();
    if (!m_sessions.Established(call.id()) || (attended && replaces.empty()) || !stack) {
        // A session the transfer needs is gone: both calls resume.
        TV_LOG(call.id(), VRX_TRACE_DETAIL, "transfer dropped: no session");
        for (CallObject* each : {&call, partner}) {
            if (!each) continue;
            ClearTransfer(*each);
            ApplyChannelHold(*each);
        }
        HoldStep(call);
        if (partner) HoldStep(*partner);
        return;
    }
    for (CallObject* each : {partner, &call}) {
        if (!each) continue;
        each->last.Clear();
        ReportStatus(*each, VRX_CALL_STAT_TRANSFERRING);
    }
    std::string target = call.refer_to;
    if (attended) target += "?Replaces=" + replaces;
    const std::string headers = "Refer-To: <" + target + ">\r\n";
    const int error = m_sessions.Refer(call.id(), stack->events(), headers);
    TV_LOG(call.id(), VRX_TRACE_DETAIL, "REFER to %s: %d", call.refer_to.c_str(), error);
    m_engine.StartTimer(call, kTransferWaitMs, TimerPurpose::kTransferWait);
    if (error) {
        call.transfer_outcome = 500;
        m_engine.ScheduleWork(call);
    }
}

void CallSessions::ReinviteCompleted(CallObject& call) {
    call.reinvite_outstanding = false;
    m_reinviting.erase(m_sessions.CallId(call.id()));
    call.hold_in_effect = call.hold_offered;
    ReportHold(call);
    if (!call.hold_in_effect && (call.status == VRX_CALL_STAT_TRANSFER_REJECTED ||
                                 call.status == VRX_CALL_STAT_TRANSFER_CANCELED)) {
        m_engine.SetStatus(call, call.kind == VRX_KIND_INCOMING_CALL ? VRX_CALL_STAT_CONNECTED
                                                                     : VRX_CALL_STAT_ANSWERED);
    }
    if (call.WantsHold() != call.hold_in_effect) {
        m_engine.ScheduleWork(call);
        return;
    }
    if (call.transfer_partner == 0) return;
    CallObject* sender = call.refer_to.empty() ? PartnerOf(call) : &call;
    if (!sender) return;
    CallObject* other = sender->transfer_partner == sender->id() ? sender : PartnerOf(*sender);
    if (other && sender->hold_in_effect && other->hold_in_effect) m_engine.ScheduleWork(*sender);
}

void CallSessions::NoteReinviteRefusal(const std::string& call_id, const sip_msg& msg) {
    const auto found = m_reinviting.find(call_id);
    if (found == m_reinviting.end()) return;
    CallObject* call = m_engine.calls().Find(found->second);
    if (!call || !call->reinvite_outstanding) {
        m_reinviting.erase(found);
        return;
    }
    // An earlier request's answer, or a refusal seen already.
    if (msg.cseq.num < call->reinvite_cseq || call->reinvite_refusal != 0) return;
    // The stack answers a challenge and ends the session on 408 and 481: it
    // tells of those itself.
    switch (msg.scode) {
        case 401:
        case 407:
        case 408:
        case 481:
            return;
        default:
            break;
    }
    // After a glare (491) or a 500 with a retry time the stack sends the
    // re-INVITE again, as often as the far end refuses it: only so often,
    // and only after a short wait, is that let be.
    const std::optional<std::uint32_t> retry_after = sip::RetryAfterSeconds(msg);
    const bool retried = msg.scode == 491 || (msg.scode == 500 && retry_after);
    const bool attempts_left = msg.cseq.num < call->reinvite_cseq + kReinviteAttempts - 1;
    if (retried && attempts_left && retry_after.value_or(0) <= kLongestRetryAfterSeconds) {
        if (msg.scode == 500 && *retry_after > 0) {
            // The stack reads the retry time only when it is a bare number,
            // and sends again at once otherwise: its wait is set anew once
            // it has taken the response.
            call->reinvite_retry_after_ms = *retry_after * 1000;
            m_engine.ScheduleWork(*call);
        }
        return;
    }
    call->reinvite_refusal = msg.scode;
    call->last.Clear();
    call->last.code = msg.scode;
    call->last.reason = std::string(msg.reason.p ? msg.reason.p : "", msg.reason.l);
    // The stack handles the response once this returns.
    m_engine.ScheduleWork(*call);
}

void CallSessions::ReinviteRefused(CallObject& call) {
    call.reinvite_refusal = 0;
    if (!call.reinvite_outstanding) return;
    call.reinvite_outstanding = false;
    // The stack has taken the refusal up by now and may have set itself to
    // send the re-INVITE again: it is given up here instead.
    m_sessions.StopReinviteRetry(call.id());
    m_reinviting.erase(m_sessions.CallId(call.id()));
    TV_LOG(call.id(), VRX_TRACE_DETAIL, "re-INVITE refused: %d", call.last.code);
    // The far end keeps the call as it was: what was asked for is given up
    // rather than offered again and again; another Hold or Unhold asks anew.
    call.hold_offered = call.hold_in_effect;
    call.hold_wanted = call.hold_in_effect;
    if (call.transfer_partner != 0) {
        // The calls cannot be held for the transfer: it fails.
        TransferRejected(call);
        return;
    }
    ApplyChannelHold(call);
    // The call goes on as it was; its status comes again with the refusal.
    ReportStatus(call, call.status);
    HoldStep(call);
}

void CallSessions::ReportHold(CallObject& call) {
    const CallState* state = StateOf(call);
    const int flags = (state && state->held_by_peer ? VRX_HOLD_REMOTE : 0) |
                      (call.hold_in_effect ? VRX_HOLD_LOCAL : 0);
    if (flags == call.reported_hold_flags) return;
    call.reported_hold_flags = flags;
    if (call.events_on) m_engine.events().HoldStatus(call.id(), flags);
}

void CallSessions::ReportTransferCapability(CallObject& call, const sip_msg& msg) {
    call.transfer_capable = AllowsMethod(msg, "REFER") ? 1 : 0;
    const std::int32_t block[2] = {call.id(), call.transfer_capable};
    if (call.events_on) {
        m_engine.events().Detail(VRX_DETAIL_TRANSFER_CAPABILITY, block, sizeof block, {});
    }
}

void CallSessions::ReportStatus(CallObject& call, int status) {
    if (call.status != status) {
        m_engine.SetStatus(call, status);
        return;
    }
    if (!call.events_on) return;
    const LastResponse& last = call.last;
    m_engine.events().CallStatus(call.id(), status, last.code, last.reason.c_str(),
                                 last.warning_code, last.warning_host.c_str(),
                                 last.warning_text.c_str());
}

int CallSessions::TransferBlind(CallObject& call, const std::string& destination) {
    if (destination.empty() || !sip::SafeUriUser(destination)) return VRX_FAILED;
    if (!call.transfer_capable || !HasProxy(call) || !m_sessions.Has(call.id())) {
        return VRX_ERR_NOT_SUPPORTED;
    }
    if (call.transfer_partner != 0) return VRX_INCORRECT_CALL_STATE;
    call.refer_to = AtProxy(destination, call);
    call.transfer_partner = call.id();
    call.refer_sent = false;
    call.transfer_outcome = 0;
    ApplyChannelHold(call);
    HoldStep(call);
    return VRX_SUCCESS;
}

int CallSessions::TransferAttended(CallObject& call, CallObject& other) {
    if (call.kind == VRX_KIND_INCOMING_CALL && other.kind == VRX_KIND_INCOMING_CALL) {
        return VRX_ERR_NOT_SUPPORTED;
    }
    const auto transferable = [this](const CallObject& each) {
        return each.transfer_capable && HasProxy(each) && m_sessions.Has(each.id());
    };
    if (!transferable(call) || !transferable(other) || &call == &other) {
        return VRX_ERR_NOT_SUPPORTED;
    }
    if (call.transfer_partner != 0 || other.transfer_partner != 0) return VRX_INCORRECT_CALL_STATE;
    const std::string user = UriUser(other.destination);
    if (user.empty() || !sip::SafeUriUser(user)) return VRX_ERR_NOT_SUPPORTED;
    call.transfer_partner = other.id();
    call.refer_to = AtProxy(user, other);
    call.refer_sent = false;
    other.transfer_partner = call.id();
    other.refer_to.clear();
    other.refer_sent = true;  // only the first call sends
    for (CallObject* each : {&call, &other}) {
        each->transfer_outcome = 0;
        ApplyChannelHold(*each);
        HoldStep(*each);
    }
    return VRX_SUCCESS;
}

int CallSessions::CancelTransfer(CallObject& call) {
    if (call.transfer_partner != call.id()) return VRX_INCORRECT_CALL_STATE;
    ClearTransfer(call);
    call.reoffer_forced = true;
    call.last.Clear();
    m_engine.SetStatus(call, VRX_CALL_STAT_TRANSFER_CANCELED);
    ApplyChannelHold(call);
    HoldStep(call);
    return VRX_SUCCESS;
}

int CallSessions::Redirect(CallObject& call, const std::string& destination) {
    if (destination.empty() || !sip::SafeUriUser(destination)) return VRX_FAILED;
    if (call.kind != VRX_KIND_INCOMING_CALL || !m_sessions.Has(call.id()) ||
        m_sessions.Established(call.id()) || !HasProxy(call)) {
        return VRX_ERR_NOT_SUPPORTED;
    }
    call.taken = true;
    const int error = m_sessions.Redirect(call.id(), AtProxy(destination, call));
    if (error == EALREADY) return VRX_ERR_NOT_SUPPORTED;
    if (error) return EndUnanswered(call, error);
    call.last.Clear();
    call.last.code = 302;
    call.last.reason = "Moved Temporarily";
    m_engine.EndAndFree(call);
    return VRX_SUCCESS;
}

int CallSessions::OnReferNotify(int id, const sip_msg& msg) {
    CallObject* call = m_engine.calls().Find(id);
    if (!call || call->transfer_partner == 0) return 400;
    const service::NotifyOutcome outcome = m_service.ReadTransferNotify(*call, &msg);
    if (outcome.kind != service::NotifyOutcome::Kind::kTransfer) return 400;
    m_engine.StartTimer(*call, kTransferWaitMs, TimerPurpose::kTransferWait);
    call->last.Clear();
    call->last.code = outcome.sipfrag_code;
    call->last.reason = outcome.sipfrag_reason;
    ReportStatus(*call, VRX_CALL_STAT_TRANSFERRING);
    if (outcome.sipfrag_code >= 200 && call->transfer_outcome == 0) {
        // Its outcome ends or resumes the calls: after the answer.
        call->transfer_outcome = outcome.sipfrag_code;
        m_engine.ScheduleWork(*call);
    }
    return 200;
}

void CallSessions::OnReferClosed(int id, int error, const sip_msg* msg) {
    CallObject* call = m_engine.calls().Find(id);
    if (!call || call->transfer_partner == 0 || call->transfer_outcome != 0) return;
    TV_LOG(id, VRX_TRACE_DETAIL, "REFER subscription closed (%d, %d)", error, msg ? msg->scode : 0);
    // Refused, or gone without a final fragment: the timer decides the
    // latter.
    if (msg && msg->scode >= 300) {
        call->last.Clear();
        call->last.code = msg->scode;
        call->last.reason = std::string(msg->reason.p ? msg->reason.p : "", msg->reason.l);
        call->transfer_outcome = msg->scode;
        m_engine.ScheduleWork(*call);
    }
}

void CallSessions::RunWork(CallObject& call) {
    if (const CallState* state = StateOf(call); state && state->answer_refused) {
        EndRefusedAnswer(call);
        return;
    }
    if (call.reinvite_refusal != 0) {
        ReinviteRefused(call);
        return;
    }
    if (call.reinvite_retry_after_ms != 0) {
        m_sessions.DelayReinviteRetry(call.id(), call.reinvite_retry_after_ms);
        call.reinvite_retry_after_ms = 0;
    }
    const int outcome = call.transfer_outcome;
    if (outcome != 0 && call.transfer_partner != 0) {
        call.transfer_outcome = 0;
        if (outcome >= 300) {
            TransferRejected(call);
        } else {
            TransferCompleted(call);
        }
        return;
    }
    HoldStep(call);
}

void CallSessions::TransferTimedOut(CallObject& call) {
    if (call.transfer_partner == 0) return;
    TV_LOG(call.id(), VRX_TRACE_DETAIL, "transfer timed out");
    TransferRejected(call);
}

void CallSessions::TransferRejected(CallObject& call) {
    CallObject* partner = PartnerOf(call);
    for (CallObject* each : {partner, &call}) {
        if (!each) continue;
        ClearTransfer(*each);
        if (!m_sessions.Has(each->id())) {
            // Left by its far end meanwhile: nothing to resume.
            m_engine.EndAndFree(*each);
            continue;
        }
        // Both calls tell of the refusal.
        each->last = call.last;
        each->reoffer_forced = true;
        m_engine.SetStatus(*each, VRX_CALL_STAT_TRANSFER_REJECTED);
        ApplyChannelHold(*each);
        HoldStep(*each);
    }
}

void CallSessions::TransferCompleted(CallObject& call) {
    CallObject* partner = PartnerOf(call);
    for (CallObject* each : {partner, &call}) {
        if (!each) continue;
        each->last = call.last;
        ClearTransfer(*each);
        m_engine.SetStatus(*each, VRX_CALL_STAT_TRANSFER_COMPLETE);
        if (!Hangup(*each)) m_engine.EndAndFree(*each);
    }
}

void CallSessions::ClearTransfer(CallObject& call) {
    if (call.on_timer_list && call.timer_purpose == TimerPurpose::kTransferWait) {
        m_engine.calls().StopTimer(call);
    }
    m_sessions.LapseRefer(call.id());
    call.transfer_partner = 0;
    call.refer_to.clear();
    call.refer_sent = false;
    call.transfer_outcome = 0;
}

bool CallSessions::AwaitsReplacement(CallObject& call) {
    if (call.transfer_partner == 0 || !call.refer_to.empty()) return false;
    CallObject* sender = PartnerOf(call);
    if (!sender || !sender->refer_sent || sender->transfer_partner != call.id()) return false;
    TV_LOG(call.id(), VRX_TRACE_DETAIL, "left by the transfer target: waits for the outcome");
    call.last.Clear();
    return true;
}

void CallSessions::DropTransferOnEnd(CallObject& call) {
    if (call.transfer_partner == 0) return;
    CallObject* partner = PartnerOf(call);
    ClearTransfer(call);
    if (!partner) return;
    ClearTransfer(*partner);
    if (!Hangup(*partner)) m_engine.EndAndFree(*partner);
}

}  // namespace telvane::session
