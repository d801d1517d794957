#pragma once

#include "telvane/telvane.h"

namespace telvane {

// Context of the built-in proxy callback of the "Peer" operations: the one
// proxy to try. Lives only while the Peer operation runs.
struct FixedProxy {
    const char* host;
    int port;
};

// Gives the fixed proxy on the first call of a request, fails afterwards.
int FixedProxyCallback(int id, int last_code, const char* reason, int warning_code,
                       const char* warning_host, const char* warning_text, char* proxy_buffer,
                       int proxy_buffer_size, int* proxy_port, int* local_sip_port, void* context,
                       int* callback_state);

// Text for a password in a log line: never the password itself.
const char* MaskedSecret(const char* secret);

}  // namespace telvane
