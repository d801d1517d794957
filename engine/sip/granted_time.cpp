#include "sip/granted_time.h"

#include <charconv>
#include <limits>

#include "base/libre.h"

namespace telvane::sip {
namespace {

constexpr int kDefaultSipPort = 5060;

struct Seconds {
    std::uint32_t value = 0;
    std::size_t digits = 0;
};

// The delta-seconds `text` starts with. SIP sets them no upper bound: more
// than 32 bits hold counts as the most they do.
Seconds LeadingSeconds(const struct pl& text) {
    if (!pl_isset(&text)) return {};
    const char* const stop = text.p + text.l;
    Seconds seconds;
    const auto [end, error] = std::from_chars(text.p, stop, seconds.value);
    seconds.digits = static_cast<std::size_t>(end - text.p);
    if (error == std::errc::result_out_of_range) {
        seconds.value = std::numeric_limits<std::uint32_t>::max();
    }
    return seconds;
}

// A value that is delta-seconds and nothing else; a value that is not a
// number says nothing.
std::optional<std::uint32_t> WholeSeconds(const struct pl& text) {
    const Seconds seconds = LeadingSeconds(text);
    if (seconds.digits == 0 || seconds.digits != text.l) return std::nullopt;
    return seconds.value;
}

struct Search {
    const ContactBinding* ours;
    std::optional<std::uint32_t> seconds;
};

bool IsOurs(const struct uri& uri, const ContactBinding& ours) {
    const int port = uri.port ? uri.port : kDefaultSipPort;
    return pl_strcmp(&uri.user, ours.user.c_str()) == 0 &&
           pl_strcasecmp(&uri.host, ours.host.c_str()) == 0 && port == ours.port;
}

bool TakeOurs(const struct sip_hdr* header, const struct sip_msg*, void* arg) {
    auto* search = static_cast<Search*>(arg);
    struct sip_addr address {};
    struct pl expires {};
    if (sip_addr_decode(&address, &header->val) != 0 || !IsOurs(address.uri, *search->ours) ||
        msg_param_decode(&address.params, "expires", &expires) != 0) {
        return false;
    }
    search->seconds = WholeSeconds(expires);
    return search->seconds.has_value();
}

}  // namespace

std::optional<std::uint32_t> GrantedSeconds(const struct sip_msg* msg, const ContactBinding& ours) {
    Search search{&ours, std::nullopt};
    sip_msg_hdr_apply(msg, true, SIP_HDR_CONTACT, &TakeOurs, &search);
    if (search.seconds) return search.seconds;
    return WholeSeconds(msg->expires);
}

std::optional<std::uint32_t> RetryAfterSeconds(const struct sip_msg& msg) {
    const struct sip_hdr* header = sip_msg_hdr(&msg, SIP_HDR_RETRY_AFTER);
    if (!header) return std::nullopt;
    // A comment and parameters may follow the seconds: "4 (maintenance)",
    // "4;duration=60".
    return LeadingSeconds(header->val).value;
}

}  // namespace telvane::sip
