#pragma once
// The UDP sockets of libre's SIP transports. libre has no call that hands
// them out, and the datagram hooks must sit on them (udp_register_helper), so
// this reads the stack's transport list for the one libre release whose
// layout it knows; with any other it finds nothing, the hooks stay off, and
// the engine refuses what only they do.

#include <string>
#include <vector>

struct sip;
struct udp_sock;

namespace telvane::sip {

// The libre release whose layout is known. A test names another to see the
// engine as it runs over any other libre.
std::string& KnownLayoutRelease();
// Whether the libre in use is that release, so that the hooks can go on its
// sockets.
bool LayoutKnown();

// Every UDP socket the stack listens on, in the order the transports were
// added; empty when the libre in use is not one whose layout is known.
std::vector<struct udp_sock*> SipUdpSockets(struct ::sip* stack);

}  // namespace telvane::sip
