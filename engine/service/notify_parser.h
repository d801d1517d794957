#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "service/parse_values.h"

namespace telvane::service {

// Longest body text an engine-notify record carries (bytes).
inline constexpr std::size_t kMaxBodyText = 16383;

// What a NOTIFY carries, taken from the request by the caller. Views have
// lengths; nothing here needs a terminating zero.
struct NotifyMessage {
    std::string_view event;  // the Event header's package, empty when none
    std::string_view type;   // Content-Type's type and subtype, empty when none
    std::string_view subtype;
    std::string_view body;
    bool has_body = false;
};

// What the parser needs to know of the engine.
class NotifyContext {
  public:
    virtual ~NotifyContext() = default;
    // The object takes part in a transfer (its NOTIFYs report the REFER).
    virtual bool HasTransferPartner(int id) const = 0;
    // The call id of a recent outgoing call with this Call-ID, 0 when none.
    virtual int FindRecentCall(const std::string& call_id_text) const = 0;
};

// The result of one NOTIFY.
struct NotifyOutcome {
    enum class Kind {
        kRejected,        // answer 400, nothing queued
        kIgnored,         // answer 200, nothing queued
        kTransfer,        // a REFER's progress: sipfrag_code holds the fragment's status
        kBalance,         // VRX_EVENT_BALANCE_RESULT from `record` (balance words)
        kMessageSummary,  // VRX_EVENT_MESSAGE_SUMMARY from `numbers` {waiting, new, old}
        kServiceFlag,     // VRX_EVENT_UCF_STATUS from `numbers[0]`
        kCallDetail,      // VRX_DETAIL_CALL_DETAIL_RECORD from `record` (detail words)
        kEngineNotify,    // VRX_EVENT_ENGINE_NOTIFY from the texts below
    };
    Kind kind = Kind::kRejected;
    int id = 0;
    ServiceRecord record{};
    std::array<std::int32_t, 3> numbers{};
    int sipfrag_code = 0;
    std::string sipfrag_reason;
    std::string event, type, subtype, body;
};

// Turns a NOTIFY of object `id` (0: none found) into its outcome.
NotifyOutcome ParseNotify(int id, const NotifyMessage& message, const NotifyContext& context);

// The Event header's package: the value before ';', trimmed.
std::string_view EventPackage(std::string_view event_header_value);

}  // namespace telvane::service
