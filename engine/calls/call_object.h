#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "telvane/telvane.h"

namespace telvane {
namespace session {
struct CallState;
}

// Why an object sits in the engine's timer list.
enum class TimerPurpose : std::uint8_t { kRetry = 0, kTransferWait = 1, kCancelWait = 2 };

// The last response or request an object recorded.
struct LastResponse {
    int code = 0;
    std::string reason;
    int warning_code = 0;
    std::string warning_host;
    std::string warning_text;
    void Clear() { *this = LastResponse{}; }
};

// One call, registration, subscription or network check. Lives in one of
// the 64 slots of the call table; everything is guarded by the engine lock.
// The SIP and media work that fills most of these fields is done elsewhere;
// this record only keeps what they need.
struct CallObject {
    // Slot bookkeeping.
    bool in_use = false;
    std::uint16_t reuse_counter = 0;
    int slot = 0;
    int kind = 0;  // VrxObjectKind, 0 when free
    int status = VRX_CALL_STAT_UNKNOWN;

    // What the creating operation stored.
    std::string destination;
    std::string user;
    std::optional<std::string> password;
    std::optional<std::string> display_name;
    std::vector<std::string> required_extensions;  // at most 6
    int registration_time = 0;
    std::optional<std::string> contact_user;
    std::optional<std::string> contact_host;
    int contact_port = 0;
    std::string event;
    int subscription_time = 0;
    int refresh_interval = 0;

    // Request state and proxy selection.
    int request_state = 0;
    VrxProxyCallback proxy_callback = nullptr;
    void* proxy_context = nullptr;
    int callback_state = 0;
    std::string proxy_host;
    int proxy_port = 5060;
    int local_sip_port = 0;
    int transport_index = 0;
    LastResponse last;

    // Timer and deferred work.
    bool on_timer_list = false;
    std::int64_t timer_due_ms = 0;
    TimerPurpose timer_purpose = TimerPurpose::kRetry;
    std::int64_t backoff_ms = 0;
    bool on_work_list = false;

    // Flags.
    bool events_on = false;
    bool end_requested = false;  // end asked for while the request was in flight
    bool end_in_progress = false;
    bool request_sent = false;  // first request sent, no stack handle yet
    bool taken = false;         // answered or redirected by a listener
    bool speaker_muted = false;
    bool mic_mute_wanted = false;
    bool rate_reported = false;
    int transfer_capable = 0;

    // Hold: what the program wants, what the far end has agreed to and what
    // the re-INVITE out offers. One re-INVITE at a time.
    bool hold_wanted = false;
    bool hold_in_effect = false;
    bool hold_offered = false;
    bool reinvite_outstanding = false;
    // The first CSeq the re-INVITE out can carry, and a final refusal of it,
    // which the SIP stack passes over in silence (0 for none yet).
    std::uint32_t reinvite_cseq = 0;
    int reinvite_refusal = 0;
    // The wait a refusal asked for before the re-INVITE goes again, for the
    // engine thread to give the stack (0 for none).
    std::uint32_t reinvite_retry_after_ms = 0;
    bool reoffer_forced = false;
    int reported_hold_flags = 0;
    // Transfer: the partner call's id (the call's own for a blind transfer,
    // 0 for none), the Refer-To of the call that sends the REFER, and its
    // outcome waiting for the engine thread.
    int transfer_partner = 0;
    std::string refer_to;
    bool refer_sent = false;
    int transfer_outcome = 0;  // 0 none, else the fragment's or refusal's code

    int channel = -1;  // voice channel, -1 for none
    std::uint16_t rtp_port = 0;
    const std::vector<int>* codec_list = nullptr;
    // The call's session media; goes with the record.
    std::shared_ptr<session::CallState> call_state;

    int id() const { return (slot + 1) | (static_cast<int>(reuse_counter) << 8); }
    bool IsCall() const { return kind == VRX_KIND_INCOMING_CALL || kind == VRX_KIND_OUTGOING_CALL; }
    // A call taking part in a transfer goes on hold too.
    bool WantsHold() const { return hold_wanted || transfer_partner != 0; }
};

}  // namespace telvane
