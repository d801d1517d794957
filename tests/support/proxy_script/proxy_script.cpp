#include "proxy_script.h"

#include <cstdio>

namespace testsupport {

int ProxyScript::Callback(int, int last_code, const char* reason, int warning_code,
                          const char* warning_host, const char* warning_text, char* proxy_buffer,
                          int proxy_buffer_size, int* proxy_port, int* local_sip_port,
                          void* context, int* callback_state) {
    auto* self = static_cast<ProxyScript*>(context);
    std::lock_guard guard(self->m_mutex);
    self->m_asked.push_back({last_code, reason ? reason : "", warning_code,
                             warning_host ? warning_host : "", warning_text ? warning_text : "",
                             std::chrono::steady_clock::now()});
    const std::size_t turn = static_cast<std::size_t>((*callback_state)++);
    if (turn >= self->m_answers.size()) return ProxyCallback_Failed;
    const Answer& answer = self->m_answers[turn];
    std::snprintf(proxy_buffer, static_cast<std::size_t>(proxy_buffer_size), "%s",
                  answer.host.c_str());
    *proxy_port = answer.port;
    if (answer.local_port != 0) *local_sip_port = answer.local_port;
    return answer.result;
}

std::vector<ProxyScript::Asked> ProxyScript::asked() {
    std::lock_guard guard(m_mutex);
    return m_asked;
}

}  // namespace testsupport
