#include "sip/request_checks.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "base/libre.h"
#include "sip/header_text.h"
#include "sip/reason_phrase.h"
#include "trace/libre_messages.h"

namespace telvane::sip {
namespace {

std::string_view View(const struct pl& text) {
    return text.p ? std::string_view(text.p, text.l) : std::string_view{};
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trimmed(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

// Every value of the headers `id`: libre keeps the values of a header that
// takes a comma-separated list apart.
std::vector<std::string_view> Values(const struct sip_msg& msg, enum sip_hdrid id) {
    std::vector<std::string_view> values;
    sip_msg_hdr_apply(
        &msg, true, id,
        [](const struct sip_hdr* header, const struct sip_msg*, void* arg) {
            static_cast<std::vector<std::string_view>*>(arg)->push_back(Trimmed(View(header->val)));
            return false;
        },
        &values);
    return values;
}

// The methods whose requests the engine acts on besides ACK and CANCEL, as
// the Contact of its registrations lists them.
constexpr const char* kTakenMethods[] = {"INVITE", "OPTIONS", "BYE", "NOTIFY"};

// "*/*", "application/*" or "application/sdp", parameters aside.
bool TakesDescription(std::string_view range) {
    range = Trimmed(range.substr(0, range.find(';')));
    return EqualsNoCase(range, "*/*") || EqualsNoCase(range, "application/*") ||
           EqualsNoCase(range, "application/sdp");
}

// What makes the request unfit to act on, or nullptr.
const char* Malformed(const struct sip_msg& msg) {
    for (const enum sip_hdrid id : {SIP_HDR_TO, SIP_HDR_FROM, SIP_HDR_CALL_ID, SIP_HDR_CSEQ}) {
        if (sip_msg_hdr_count(&msg, id) == 0) return "a To, From, Call-ID or CSeq missing";
    }
    for (const enum sip_hdrid id :
         {SIP_HDR_TO, SIP_HDR_FROM, SIP_HDR_CALL_ID, SIP_HDR_CSEQ, SIP_HDR_MAX_FORWARDS,
          SIP_HDR_CONTENT_TYPE, SIP_HDR_CONTENT_LENGTH}) {
        if (sip_msg_hdr_count(&msg, id) > 1) return "a header that takes one value given twice";
    }
    if (pl_cmp(&msg.cseq.met, &msg.met) != 0) return "CSeq of another method";
    if (!pl_isset(&msg.clen)) return nullptr;
    const std::string_view length = View(msg.clen);
    if (length.empty() ||
        !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return "Content-Length not a number";
    }
    // Over UDP the datagram ends where it ends; over a stream the stack took
    // as many bytes as the header said.
    const std::size_t body = msg.mb ? mbuf_get_left(msg.mb) : 0;
    std::uint64_t counted = 0;
    for (const char c : length) {
        counted = std::min<std::uint64_t>(counted * 10 + static_cast<unsigned>(c - '0'), 1u << 30);
    }
    return counted > body ? "Content-Length larger than the body" : nullptr;
}

}  // namespace

RequestVerdict CheckRequest(const struct sip_msg& msg,
                            const std::vector<std::string>& option_tags) {
    // No answer can find its way back without a Via.
    if (sip_msg_hdr_count(&msg, SIP_HDR_VIA) == 0) {
        return {.code = RequestVerdict::kDrop, .header = {}, .why = "no Via"};
    }
    const bool ack = pl_strcmp(&msg.met, "ACK") == 0;
    if (const char* why = Malformed(msg)) {
        return {.code = ack ? RequestVerdict::kDrop : 400, .header = {}, .why = why};
    }
    // The fate of a CANCEL is its INVITE's; a method we do not take is
    // refused as such further on, before anything about its URI or
    // extensions.
    if (ack || !std::any_of(std::begin(kTakenMethods), std::end(kTakenMethods),
                            [&](const char* method) { return pl_strcmp(&msg.met, method) == 0; })) {
        return {};
    }

    const std::string_view scheme = View(msg.uri.scheme);
    if (!EqualsNoCase(scheme, "sip") && !EqualsNoCase(scheme, "sips")) {
        return {.code = 416, .header = {}, .why = "a Request-URI scheme we do not know"};
    }

    std::string unsupported;
    bool refused = false;
    for (const std::string_view tag : Values(msg, SIP_HDR_REQUIRE)) {
        if (tag.empty() ||
            std::any_of(option_tags.begin(), option_tags.end(),
                        [&](const std::string& known) { return EqualsNoCase(tag, known); })) {
            continue;
        }
        refused = true;
        // Only a token goes back into our header line.
        if (!SafeToken(tag)) continue;
        if (!unsupported.empty()) unsupported += ", ";
        unsupported += tag;
    }
    if (refused) {
        return {.code = 420,
                .header = unsupported.empty() ? "" : "Unsupported: " + unsupported + "\r\n",
                .why = "a Require naming an extension we do not support"};
    }

    if (pl_strcmp(&msg.met, "INVITE") != 0) return {};
    const bool has_body = msg.mb && mbuf_get_left(msg.mb) > 0;
    if (has_body && pl_isset(&msg.ctyp.type) && !msg_ctype_cmp(&msg.ctyp, "application", "sdp")) {
        return {.code = 415,
                .header = "Accept: application/sdp\r\n",
                .why = "a body that is no session description"};
    }
    // An empty Accept would take no body at all: taken as no Accept.
    std::vector<std::string_view> accepted = Values(msg, SIP_HDR_ACCEPT);
    std::erase_if(accepted, [](std::string_view range) { return range.empty(); });
    if (!accepted.empty() && std::none_of(accepted.begin(), accepted.end(), TakesDescription)) {
        return {.code = 406, .header = {}, .why = "an Accept without the session description"};
    }
    return {};
}

RequestChecks::~RequestChecks() {
    Close();
}

int RequestChecks::Listen(struct sip* stack, OptionTags option_tags) {
    Close();
    m_option_tags = std::move(option_tags);
    const int err = sip_listen(&m_listener, stack, true, &RequestChecks::OnRequest, this);
    if (err == 0) m_stack = stack;
    return err;
}

void RequestChecks::Close() {
    m_listener = static_cast<struct sip_lsnr*>(mem_deref(m_listener));
    m_stack = nullptr;
}

bool RequestChecks::OnRequest(const struct sip_msg* msg, void* arg) {
    auto* self = static_cast<RequestChecks*>(arg);
    const RequestVerdict verdict = CheckRequest(
        *msg, self->m_option_tags ? self->m_option_tags() : std::vector<std::string>{});
    if (verdict.code == RequestVerdict::kPass) return false;
    std::string line =
        "Request " + std::string(View(msg->met)) + " " + std::string(View(msg->ruri)) + " ";
    if (verdict.code == RequestVerdict::kDrop) {
        line += "dropped: ";
    } else {
        line += "refused with " + std::to_string(verdict.code) + ": ";
    }
    trace::TracePeerText(line + verdict.why);
    if (verdict.code > 0) {
        (void)sip_treplyf(nullptr, nullptr, self->m_stack, msg, false,
                          static_cast<uint16_t>(verdict.code), ReasonPhrase(verdict.code),
                          "%sContent-Length: 0\r\n\r\n", verdict.header.c_str());
    }
    return true;
}

}  // namespace telvane::sip
