#pragma once

#include "telvane/telvane.h"

namespace telvane {

// The host's ready-made wake-up: an event counter (eventfd) that the
// notifier function raises from any thread. A host that wants events
// delivered on its own thread takes the notifier before Init, passes it to
// Init, polls NotifierFd() in its loop and, when it is readable, reads the
// 8-byte counter and calls ProcessEvents.

// The first call creates the counter and answers the notifier; every later
// call, and a call that cannot create it, answers null. Init calls it too.
VrxNotifyCallback CreateNotifier();
// The counter's descriptor; -1 before it exists.
int NotifierFd();

}  // namespace telvane
