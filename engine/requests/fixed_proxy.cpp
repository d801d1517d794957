#include "requests/fixed_proxy.h"

#include <cstring>

namespace telvane {

int FixedProxyCallback(int, int, const char*, int, const char*, const char*, char* proxy_buffer,
                       int proxy_buffer_size, int* proxy_port, int*, void* context,
                       int* callback_state) {
    if (!callback_state || *callback_state != 0 || !context) return ProxyCallback_Failed;
    *callback_state = 1;
    const auto* proxy = static_cast<const FixedProxy*>(context);
    if (proxy_buffer && proxy_buffer_size > 0) {
        const char* host = proxy->host ? proxy->host : "";
        std::strncpy(proxy_buffer, host, static_cast<std::size_t>(proxy_buffer_size) - 1);
        proxy_buffer[proxy_buffer_size - 1] = '\0';
    }
    if (proxy_port) *proxy_port = proxy->port;
    return ProxyCallback_OK;
}

const char* MaskedSecret(const char* secret) {
    if (!secret) return "(null)";
    return *secret ? "****" : "";
}

}  // namespace telvane
