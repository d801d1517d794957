/*
 * Turns service records and NOTIFY outcomes into engine events. The payload builders copy numbers
 * and doubles out of a record's words but point their texts at the record's own strings, so each
 * event has to be queued while its record is still alive. QueueOutcome and ReadRate both build and
 * queue within a single call. ReadRate parses a response's rate header, stamps the record with the
 * call's id and marks the call so that later responses are skipped.
 */
#include "service/service_events.h"

#include <cstddef>

#include "calls/call_object.h"
#include "events/event_queue.h"
#include "service/rate_header.h"

namespace telvane::service {
namespace {

// The pointer stays valid only while the record's string is alive and unchanged.
const char* TextAt(const ServiceRecord& record, int word) {
    return record[static_cast<std::size_t>(word)].text.c_str();
}
std::int32_t NumberAt(const ServiceRecord& record, int word) {
    return record[static_cast<std::size_t>(word)].number;
}

}  // namespace

VrxBalanceEvent BalanceEventOf(const ServiceRecord& record) {
    using namespace balance_word;
    VrxBalanceEvent event{};
    event.query_id = NumberAt(record, kId);
    event.balance = NumberAt(record, kBalance);
    event.currency = TextAt(record, kCurrency);
    event.display_mask = TextAt(record, kDisplayMask);
    event.account = TextAt(record, kAccount);
    event.account_status = TextAt(record, kStatus);
    event.caller_id = TextAt(record, kCallerId);
    event.caller_name = TextAt(record, kCallerName);
    return event;
}

VrxRateInfoEvent RateEventOf(const ServiceRecord& record) {
    using namespace rate_word;
    VrxRateInfoEvent event{};
    event.call_id = NumberAt(record, kCallId);
    event.balance = NumberAt(record, kBalance);
    event.time_left = NumberAt(record, kTimeLeft);
    event.plan = TextAt(record, kPlan);
    event.currency = TextAt(record, kCurrency);
    event.initial_interval = NumberAt(record, kInitInterval);
    // Rates are read from the word's double, not its integer.
    event.initial_rate = record[kInitRate].real;
    event.increment_interval = NumberAt(record, kIncrInterval);
    event.increment_rate = record[kIncrRate].real;
    event.display_mask = TextAt(record, kDisplayMask);
    event.e164_country_code = NumberAt(record, kE164Code);
    event.country = TextAt(record, kCountry);
    return event;
}

VrxCallDetailRecord CallDetailOf(const ServiceRecord& record) {
    using namespace detail_word;
    VrxCallDetailRecord block{};
    block.call_id = NumberAt(record, kCallId);
    block.status = TextAt(record, kStatus);
    block.account = TextAt(record, kAccount);
    block.balance = NumberAt(record, kBalance);
    block.dialled_number = TextAt(record, kDialled);
    block.cost = NumberAt(record, kCost);
    block.duration = NumberAt(record, kDuration);
    block.cdr_id = TextAt(record, kCdrId);
    block.sip_call_id = TextAt(record, kSipCallId);
    block.currency = TextAt(record, kCurrency);
    block.date = TextAt(record, kDate);
    block.display_mask = TextAt(record, kDisplayMask);
    block.country = TextAt(record, kCountry);
    block.iso_country_code = NumberAt(record, kIsoCode);
    return block;
}

void QueueOutcome(EventQueue& queue, const NotifyOutcome& outcome) {
    using Kind = NotifyOutcome::Kind;
    switch (outcome.kind) {
        case Kind::kBalance:
            queue.BalanceResult(BalanceEventOf(outcome.record));
            break;
        case Kind::kMessageSummary:
            queue.MessageSummary(outcome.id, outcome.numbers[0], outcome.numbers[1],
                                 outcome.numbers[2]);
            break;
        case Kind::kServiceFlag:
            queue.UcfStatus(outcome.id, outcome.numbers[0]);
            break;
        case Kind::kCallDetail: {
            using B = VrxCallDetailRecord;
            const B block = CallDetailOf(outcome.record);
            // The offsets tell the queue where each of the block's nine text pointers sits within
            // the bytes it receives.
            queue.Detail(VRX_DETAIL_CALL_DETAIL_RECORD, &block, sizeof block,
                         {offsetof(B, sip_call_id), offsetof(B, cdr_id), offsetof(B, currency),
                          offsetof(B, date), offsetof(B, dialled_number), offsetof(B, status),
                          offsetof(B, account), offsetof(B, display_mask), offsetof(B, country)});
            break;
        }
        case Kind::kEngineNotify:
            queue.EngineNotify(outcome.id, outcome.event.c_str(), outcome.type.c_str(),
                               outcome.subtype.c_str(), outcome.body.c_str());
            break;
        // A rejection or an ignored NOTIFY queues nothing; a transfer's progress is left to the
        // caller of ReadTransferNotify.
        case Kind::kRejected:
        case Kind::kIgnored:
        case Kind::kTransfer:
            break;
    }
}

bool ReadRate(EventQueue& queue, CallObject& call, std::optional<std::string_view> header_value) {
    // Once a call has reported its rate, or when the response had no such header, nothing is
    // parsed.
    if (call.rate_reported || !header_value) return false;
    std::optional<ServiceRecord> record = ParseRateValue(*header_value);
    // A header the rate table could not complete yields no event and leaves the call free to
    // report on a later response.
    if (!record) return false;
    (*record)[rate_word::kCallId].number = call.id();
    queue.RateInfo(RateEventOf(*record));
    // Marking the call makes every later call return at the first check.
    call.rate_reported = true;
    return true;
}

}  // namespace telvane::service
