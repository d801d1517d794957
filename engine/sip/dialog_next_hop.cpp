#include "sip/dialog_next_hop.h"

#include "base/libre.h"

namespace telvane::sip {

namespace {

// The transport a URI names in its parameters, or `fallback`.
struct pl TransportOf(const struct uri& uri, const char* fallback) {
    struct pl transport;
    if (msg_param_decode(&uri.params, "transport", &transport) != 0)
        pl_set_str(&transport, fallback);
    return transport;
}

}  // namespace

bool StackSendsInDialogOf(const sip_msg& answer, const std::string& target_uri) {
    // Record-Route lists the proxies from the far end's side: the one
    // nearest us comes last.
    const struct sip_hdr* hop =
        sip_msg_hdr_apply(&answer, false, SIP_HDR_RECORD_ROUTE, nullptr, nullptr);
    if (!hop) hop = sip_msg_hdr(&answer, SIP_HDR_CONTACT);
    struct sip_addr next;
    if (!hop || sip_addr_decode(&next, &hop->val) != 0) return false;
    if (pl_strcasecmp(&next.uri.scheme, "sip") != 0) return false;
    struct pl target_text;
    pl_set_str(&target_text, target_uri.c_str());
    struct uri target;
    const struct pl ours =
        uri_decode(&target, &target_text) == 0 ? TransportOf(target, "udp") : pl_null;
    // Named nowhere, the transport is the stack's own.
    const struct pl named = TransportOf(next.uri, "");
    return !pl_isset(&named) || pl_casecmp(&named, &ours) == 0;
}

}  // namespace telvane::sip
