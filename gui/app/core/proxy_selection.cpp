/*
 * Chooses a proxy for the engine's proxy callback from two configured entries, indexes 0 and 1,
 * read through m_reader. For a call, Choose moves a per-request state from 0 (try the current
 * proxy) to 1 (switch once, for timeout or server errors only) to 2 (no more switching). A
 * registration past state 0 always switches and answers retry-later with a notice.
 */
#include "core/proxy_selection.h"

namespace {

bool IsFailoverCode(int sip_code) {
    return sip_code == 408 || sip_code == 500 || sip_code == 503 || sip_code == 504;
}

}  // namespace

bool spProxySelector::SelectProxy(wxString& host, long& port, long max_host_bytes, bool do_switch) {
    // 1 - index flips between 0 and 1, and the new choice is kept for later requests.
    if (do_switch) m_current_index.store(1 - m_current_index.load());
    host.clear();
    port = 0;
    const spProxySetting setting = m_reader(m_current_index.load());
    if (setting.enabled) {
        host = setting.host;
        port = setting.port;
    }
    const long host_bytes = static_cast<long>(host.utf8_str().length());
    // The host must be non-empty and fit the engine's byte limit as UTF-8, and the port must lie
    // in 1-65535; otherwise the choice counts as failed.
    return !host.empty() && host_bytes <= max_host_bytes && port > 0 && port <= 65535;
}

spProxySelector::Answer spProxySelector::Choose(int* state, int sip_code, bool is_registration,
                                                long max_host_bytes) {
    Answer answer;
    bool try_switch = false;
    if (*state == 0) {
        *state = 1;
        if (SelectProxy(answer.host, answer.port, max_host_bytes, false)) {
            answer.result = ProxyCallback_OK;
            answer.has_proxy = true;
            return answer;
        }
        try_switch = true;
    } else if (is_registration) {
        answer.notice = true;
        answer.result = ProxyCallback_RetryLater;
        answer.has_proxy = SelectProxy(answer.host, answer.port, max_host_bytes, true);
        return answer;
    } else if (*state == 1) {
        *state = 2;
        try_switch = IsFailoverCode(sip_code);
    }
    if (try_switch && SelectProxy(answer.host, answer.port, max_host_bytes, true)) {
        answer.result = ProxyCallback_OK;
        answer.has_proxy = true;
    }
    return answer;
}
