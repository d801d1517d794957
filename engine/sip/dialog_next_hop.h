#pragma once

#include <optional>
#include <string>

#include "base/libre.h"

// Every libre release has them; the headers of the older ones leave them out.
extern "C" const struct uri* sip_dialog_route(const struct sip_dialog* dlg);
extern "C" const char* sip_dialog_uri(const struct sip_dialog* dlg);

namespace telvane::sip {

// Whether the stack can send the requests of `dialog`, made of a 2xx to our
// INVITE sent to `target_uri`. They go to the dialog's next hop: the
// answer's last Record-Route entry, or else its Contact; libre sends only
// toward sip: URIs, and over no transport but the call's, the one the
// INVITE's target names (UDP when it names none).
bool StackSendsInDialog(const sip_dialog& dialog, const std::string& target_uri);

// A dialog's next hop that is a sips: URI: reached over TLS alone, its
// certificate carrying the host the URI names.
struct SecureHop {
    // Whether the stack can reach it: an IP address (a name would be looked
    // up after the connection's check had to be set), no maddr, and no
    // transport named but TLS or TCP, which under sips: means TLS over it.
    bool reachable = false;
    std::string host;
    struct sa address {};
};
// The dialog's next hop when it is a sips: URI (or one SendOverTls
// pointed the stack at); nullopt for any other.
std::optional<SecureHop> SecureHopOf(const sip_dialog& dialog);

// Has the stack send the dialog's requests over TLS to its reachable sips:
// next hop. What they say stays as the far end wrote it: the request URI
// and the Route lines keep their sips: URIs.
void SendOverTls(sip_dialog& dialog);

// Has the stack send the dialog's requests to its remote target (the
// request URI), whatever route it had.
int RouteToRemoteTarget(sip_dialog& dialog);

}  // namespace telvane::sip
