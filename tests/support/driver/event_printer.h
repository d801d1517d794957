#pragma once

#include "telvane/telvane.h"

namespace driver {

// A listener that prints one line per event to standard output:
//   event status id=<id> status=<n> code=<n> reason=<text> ...
VrxCallListener* PrintingListener();

// Prints SIP datagram records ("event sip dir=tx|rx bytes=<n>") and the first line.
void PrintSipMessage(const VrxSipMessageEvent* message);

}  // namespace driver
