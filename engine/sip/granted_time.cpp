#include "sip/granted_time.h"

#include "base/libre.h"

namespace telvane::sip {
namespace {

constexpr int kDefaultSipPort = 5060;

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
    search->seconds = pl_u32(&expires);
    return true;
}

}  // namespace

std::optional<std::uint32_t> GrantedSeconds(const struct sip_msg* msg, const ContactBinding& ours) {
    Search search{&ours, std::nullopt};
    sip_msg_hdr_apply(msg, true, SIP_HDR_CONTACT, &TakeOurs, &search);
    if (search.seconds) return search.seconds;
    if (pl_isset(&msg->expires)) return pl_u32(&msg->expires);
    return std::nullopt;
}

std::optional<std::uint32_t> RetryAfterSeconds(const struct sip_msg& msg) {
    const struct sip_hdr* header = sip_msg_hdr(&msg, SIP_HDR_RETRY_AFTER);
    if (!header) return std::nullopt;
    return pl_u32(&header->val);
}

}  // namespace telvane::sip
