#include "sip/dialog_next_hop.h"

#include <cerrno>

namespace telvane::sip {

namespace {

constexpr std::uint16_t kTlsPort = 5061;
// The parameters of a sips: next hop once the stack is pointed at it: by
// their address SecureHopOf knows such a hop again.
constexpr char kOverTls[] = ";transport=tls";

// The transport a URI names in its parameters, or `fallback`.
struct pl TransportOf(const struct uri& uri, const char* fallback) {
    struct pl transport;
    if (msg_param_decode(&uri.params, "transport", &transport) != 0)
        pl_set_str(&transport, fallback);
    return transport;
}

// The URI libre sends the dialog's requests to. It lies in the dialog
// itself, its text in the dialog's own strings.
struct uri* RouteOf(const sip_dialog& dialog) {
    return const_cast<struct uri*>(sip_dialog_route(&dialog));
}

}  // namespace

bool StackSendsInDialog(const sip_dialog& dialog, const std::string& target_uri) {
    const struct uri* next = RouteOf(dialog);
    if (!next || pl_strcasecmp(&next->scheme, "sip") != 0) return false;
    struct pl target_text;
    pl_set_str(&target_text, target_uri.c_str());
    struct uri target;
    const struct pl ours =
        uri_decode(&target, &target_text) == 0 ? TransportOf(target, "udp") : pl_null;
    // Named nowhere, the transport is the stack's own.
    const struct pl named = TransportOf(*next, "");
    return !pl_isset(&named) || pl_casecmp(&named, &ours) == 0;
}

std::optional<SecureHop> SecureHopOf(const sip_dialog& dialog) {
    const struct uri* next = RouteOf(dialog);
    if (!next) return std::nullopt;
    const bool pointed = next->params.p == kOverTls;
    if (!pointed && pl_strcasecmp(&next->scheme, "sips") != 0) return std::nullopt;
    SecureHop hop;
    hop.host = std::string(next->host.p ? next->host.p : "", next->host.l);
    struct pl value;
    const bool maddr = msg_param_decode(&next->params, "maddr", &value) == 0;
    const bool over_tls = msg_param_decode(&next->params, "transport", &value) != 0 ||
                          pl_strcasecmp(&value, "tls") == 0 || pl_strcasecmp(&value, "tcp") == 0;
    hop.reachable = !maddr && over_tls &&
                    sa_set(&hop.address, &next->host, next->port ? next->port : kTlsPort) == 0;
    return hop;
}

void SendOverTls(sip_dialog& dialog) {
    struct uri* next = RouteOf(dialog);
    if (!next || next->params.p == kOverTls) return;
    // "sip" is how "sips" starts. The scheme still points where it did: by
    // that libre tells a route to the remote target from a Record-Route
    // one, and takes a new target's route when the far end names one.
    next->scheme.l = 3;
    pl_set_str(&next->params, kOverTls);
}

int RouteToRemoteTarget(sip_dialog& dialog) {
    struct uri* next = RouteOf(dialog);
    const char* target = sip_dialog_uri(&dialog);
    if (!next || !target) return EINVAL;
    struct pl text;
    pl_set_str(&text, target);
    struct uri decoded;
    const int error = uri_decode(&decoded, &text);
    if (!error) *next = decoded;
    return error;
}

}  // namespace telvane::sip
