#pragma once

#include <string>

struct sip_msg;

namespace telvane::sip {

// Whether the stack can send the requests of the dialog that `answer`, a
// 2xx to our INVITE sent to `target_uri`, makes. They go to the answer's
// last Record-Route entry, or else to its Contact; libre sends only toward
// sip: URIs, and over no transport but the call's, the one the INVITE's
// target names (UDP when it names none).
bool StackSendsInDialogOf(const sip_msg& answer, const std::string& target_uri);

}  // namespace telvane::sip
