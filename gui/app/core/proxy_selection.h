#pragma once

#include <telvane/telvane.h>
#include <wx/string.h>

#include <atomic>
#include <functional>

// One configured proxy as the settings hold it.
struct spProxySetting {
    bool enabled = false;
    wxString host;  // trimmed
    long port = 0;
};

// The choice between the primary (index 0) and backup (index 1) proxy. The
// engine asks on its own thread and, for the first choice of a request, on
// the GUI thread, so the current index is atomic.
class spProxySelector {
  public:
    using SettingReader = std::function<spProxySetting(int index)>;

    explicit spProxySelector(SettingReader reader) : m_reader(std::move(reader)) {}

    int GetCurrentIndex() const { return m_current_index.load(); }
    void SetCurrentIndex(int index) { m_current_index.store(index != 0 ? 1 : 0); }

    // Switches to the other proxy first when asked; then reads the current
    // one. Usable when enabled, its host is not empty and at most
    // max_host_bytes long in UTF-8, and 0 < port <= 65535.
    bool SelectProxy(wxString& host, long& port, long max_host_bytes, bool do_switch);

    struct Answer {
        int result = ProxyCallback_Failed;
        bool has_proxy = false;  // host and port below go to the engine
        wxString host;
        long port = 0;
        bool notice = false;  // a registration retry: tell the hub
    };

    // One call of the engine's proxy callback. state is the engine's
    // per-request integer: 0 before the first choice, 1 after it, 2 after
    // the one failover; a registration retries on the other proxy without
    // end.
    Answer Choose(int* state, int sip_code, bool is_registration, long max_host_bytes);

  private:
    SettingReader m_reader;
    std::atomic<int> m_current_index{0};
};
