#pragma once

namespace telvane::media {

// Binds a socket (stream or datagram) to any address and `port`, reads the
// bound port back and closes it: the port, or 0 when it cannot be had.
int ProbePort(int port, bool stream);

// An even RTP port whose odd neighbour (RTCP) is free too, or 0.
// From 0 or 1 the system chooses: its ephemeral ports are random here, so
// a bounded number of its answers is tried, each rounded down to even.
// Otherwise the search steps by 2 from the even port at or below `start`
// (never below 1024) up to `last` (0: to the end of the port space).
int ProbeRtpPorts(int start, int last = 0);

}  // namespace telvane::media
