/*
 * Classifies a NOTIFY and pulls its payload into a NotifyOutcome. ParseNotify sends notifies on a
 * call with a transfer partner to sipfrag reading only. Other bodies are matched by content type
 * and Event package to the account, message summary, service flag or call detail readers. These
 * fill out.record through the field tables, or fill out.numbers. An unmatched body, or any reader
 * failure except in call detail, falls through to an engine notify carrying cut-down event, type
 * and body text.
 */
#include "service/notify_parser.h"

namespace telvane::service {
namespace {

using Kind = NotifyOutcome::Kind;

bool Is(std::string_view text, std::string_view expected) {
    return EqualsNoCase(text, expected);
}

// "SIP/2.0 200 OK": the status code of a message/sipfrag body, 0 when the
// body does not start with a status line.
int SipfragStatus(std::string_view body) {
    constexpr std::string_view kVersion = "SIP/2.0 ";
    if (body.substr(0, kVersion.size()) != kVersion) return 0;
    const std::string_view rest = body.substr(kVersion.size());
    if (rest.size() < 3) return 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (rest[i] < '0' || rest[i] > '9') return 0;
    }
    // The code must be followed by a space, a line end or the end of the body, so "SIP/2.0 2000"
    // is refused.
    if (rest.size() > 3 && rest[3] != ' ' && rest[3] != '\r' && rest[3] != '\n') return 0;
    const int code = (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
    return code >= 100 && code <= 699 ? code : 0;
}

// The reason phrase of a status line that SipfragStatus accepted.
std::string SipfragReason(std::string_view body) {
    // The reason starts 12 characters in, right after "SIP/2.0 ddd ": "SIP/2.0 180 Ringing\r\n"
    // gives "Ringing".
    constexpr std::size_t kReasonStart = sizeof "SIP/2.0 200 " - 1;
    if (body.size() <= kReasonStart) return {};
    const std::string_view rest = body.substr(kReasonStart);
    return std::string(rest.substr(0, rest.find_first_of("\r\n")));
}

bool ReadAccountSummary(int id, std::string_view body, NotifyOutcome& out) {
    ServiceRecord& record = out.record;
    std::int32_t balance = -1;
    std::string plan_type;
    BodyLines lines(body);
    while (const auto line = lines.Next()) {
        if (Is(line->name, "X-Account-Status")) {
            const HeaderValue value = SplitHeaderValue(line->value);
            record[balance_word::kStatus].text = CutText(value.head);
            ParseValues(record, value, AccountStatusTable());
        } else if (Is(line->name, "X-Account-Plan")) {
            const HeaderValue value = SplitHeaderValue(line->value);
            // -1 marks a balance that is missing or not a number.
            balance = LeadingInteger(value.head).value_or(-1);
            plan_type = DecodeText(value.Find("x-type").value_or(""));
            ParseValues(record, value, AccountPlanTable());
        }
    }
    // Only a cash plan with a balance counts. Otherwise ParseNotify clears the partly filled
    // record and reports an engine notify.
    if (plan_type != "cash" || balance == -1) return false;
    record[balance_word::kId].number = id;
    record[balance_word::kBalance].number = balance;
    out.kind = Kind::kBalance;
    return true;
}

bool ReadMessageSummary(std::string_view body, NotifyOutcome& out) {
    int waiting = -1;
    std::optional<std::int32_t> fresh;
    std::optional<std::int32_t> old;
    BodyLines lines(body);
    while (const auto line = lines.Next()) {
        if (Is(line->name, "Messages-Waiting")) {
            // Any answer but yes is no.
            waiting = Is(line->value, "yes") ? 1 : 0;
        } else if (Is(line->name, "Voice-Message")) {
            std::string_view counts = line->value;
            fresh = LeadingInteger(counts);
            const std::size_t slash = counts.find('/');
            // Example: "2/8" gives 2 new and 8 old. Without a slash, old stays empty and the
            // summary fails.
            old = slash == std::string_view::npos ? std::nullopt
                                                  : LeadingInteger(Trim(counts.substr(slash + 1)));
        }
    }
    if (waiting < 0 || !fresh || !old) return false;
    out.numbers = {waiting, *fresh, *old};
    out.kind = Kind::kMessageSummary;
    return true;
}

bool ReadServiceFlag(std::string_view body, NotifyOutcome& out) {
    int flag = -1;
    BodyLines lines(body);
    while (const auto line = lines.Next()) {
        if (!Is(line->name, "UCF-Enabled")) continue;
        // The last UCF-Enabled line wins. Any value other than exactly "true" or "false"
        // (case-sensitive) sets the flag back to -1.
        flag = line->value == "true" ? 1 : line->value == "false" ? 0 : -1;
    }
    if (flag < 0) return false;
    out.numbers = {flag, 0, 0};
    out.kind = Kind::kServiceFlag;
    return true;
}

// False when a line could not be read: the outcome is then "ignored". A
// body without the record line still reports a call detail, of no call.
bool ReadCallDetail(std::string_view body, const NotifyContext& context, NotifyOutcome& out) {
    ServiceRecord& record = out.record;
    BodyLines lines(body);
    while (const auto line = lines.Next()) {
        if (Is(line->name, "X-Account-Status")) {
            const HeaderValue value = SplitHeaderValue(line->value);
            record[detail_word::kStatus].text = CutText(value.head);
            ParseValues(record, value, CallDetailStatusTable());
        } else if (Is(line->name, "X-Call-Detail-Record")) {
            const HeaderValue value = SplitHeaderValue(line->value);
            // A head that is not a number leaves the balance at 0.
            record[detail_word::kBalance].number = LeadingInteger(value.head).value_or(0);
            ParseValues(record, value, CallDetailTable());
        }
    }
    if (lines.malformed()) {
        out.kind = Kind::kIgnored;
        return false;
    }
    const std::string& call_id = record[detail_word::kSipCallId].text;
    // An empty SIP call id gives call 0 without a lookup.
    record[detail_word::kCallId].number = call_id.empty() ? 0 : context.FindRecentCall(call_id);
    out.kind = Kind::kCallDetail;
    return true;
}

}  // namespace

std::string_view EventPackage(std::string_view event_header_value) {
    // The package is the trimmed text before the first parameter: "refer;id=5" gives "refer".
    return Trim(event_header_value.substr(0, event_header_value.find(';')));
}

NotifyOutcome ParseNotify(int id, const NotifyMessage& message, const NotifyContext& context) {
    NotifyOutcome out;
    out.id = id;
    // Without a body, only the id is set in the outcome.
    if (!message.has_body) return out;
    const std::string_view event = message.event;

    // Every notify on a call with a transfer partner ends here. One that is not a valid sipfrag
    // comes back without a kind set, not as an engine notify.
    if (id != 0 && context.HasTransferPartner(id)) {
        // The event is compared case-sensitively, unlike the type and subtype.
        if (event == "refer" && Is(message.type, "message") && Is(message.subtype, "sipfrag")) {
            out.sipfrag_code = SipfragStatus(message.body);
            if (out.sipfrag_code != 0) {
                out.kind = Kind::kTransfer;
                out.sipfrag_reason = SipfragReason(message.body);
            }
        }
        return out;
    }

    if (Is(message.type, "application")) {
        const std::string_view subtype = message.subtype;
        if (Is(subtype, "x-simple-account-summary") && event == "x-account-summary") {
            if (ReadAccountSummary(id, message.body, out)) return out;
        } else if (Is(subtype, "simple-message-summary") && event == "message-summary") {
            if (ReadMessageSummary(message.body, out)) return out;
        } else if (Is(subtype, "p-ucf") && event == "p-ucf") {
            if (ReadServiceFlag(message.body, out)) return out;
        } else if (Is(subtype, "x-simple-call-detail") && event == "x-call-detail") {
            // Call detail is always returned here, as either kCallDetail or kIgnored, and never
            // falls through.
            ReadCallDetail(message.body, context, out);
            return out;
        }
    }

    // Clears whatever a failed reader left in the record.
    out.record = ServiceRecord{};
    out.kind = Kind::kEngineNotify;
    out.event = CutText(event);
    out.type = CutText(message.type);
    out.subtype = CutText(message.subtype);
    out.body = CutText(message.body, kMaxBodyText);
    return out;
}

}  // namespace telvane::service
