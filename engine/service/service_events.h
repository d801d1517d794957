#pragma once

#include <optional>
#include <string_view>

#include "service/notify_parser.h"
#include "service/parse_values.h"
#include "telvane/telvane.h"

namespace telvane {

class EventQueue;
struct CallObject;

namespace service {

// Event payloads over a record's words; their texts point into the record,
// which must outlive the event's writing.
VrxBalanceEvent BalanceEventOf(const ServiceRecord& record);
VrxRateInfoEvent RateEventOf(const ServiceRecord& record);
VrxCallDetailRecord CallDetailOf(const ServiceRecord& record);

// Queues the event a NOTIFY's outcome stands for (kinds 3, 4, 5, 8 and the
// call-detail record); other outcomes queue nothing.
void QueueOutcome(EventQueue& queue, const NotifyOutcome& outcome);

// The rate header of a response to an outgoing call: once per call, and only
// when the header carries x-timeleft. `header_value` is the header's text,
// nothing when the response has no such header. True when an event was
// queued.
bool ReadRate(EventQueue& queue, CallObject& call, std::optional<std::string_view> header_value);

}  // namespace service
}  // namespace telvane
