#pragma once

#include <telvane/telvane.h>

#include <sigc++/sigc++.h>
#include <wx/event.h>
#include <wx/string.h>
#include <atomic>
#include <functional>
#include <memory>

#include "core/engine_api.h"
#include "core/proxy_selection.h"

// The program's one adapter to the call engine: starts and stops it, turns
// settings and brand values into engine parameters, offers the call and
// login operations the windows use, and turns engine events into signals
// of the hub. Everything but EngineWakeUpCallback and ProxyCallback runs on
// the GUI thread.
class spVoipHandler : public wxEvtHandler, public sigc::trackable {
  public:
    // Brand values by key ("" when missing).
    using BrandLookup = std::function<wxString(const wxString& key)>;
    // Shows a text to the user in a modeless message window (the windowed
    // program supplies one; without it the text only reaches the log).
    using MessagePresenter = std::function<void(const wxString& text, long style)>;

    explicit spVoipHandler(BrandLookup brand);
    ~spVoipHandler() override;

    void SetMessagePresenter(MessagePresenter presenter) {
        m_present_message = std::move(presenter);
    }

    // Initialisation, parameters and shut-down. The engine's end may wait
    // seconds for the service; with while_waiting it runs beside the caller,
    // which has while_waiting called every few milliseconds until it is over.
    bool Init();
    bool Terminate(const std::function<void()>& while_waiting = {});
    void EnableEngineTrace(bool on);
    void EnablePacketCapture(bool on, int call_id);
    void SetEchoCancellation(bool on);
    void SetAgc(bool on);
    void SetVad(bool on);
    void SetBandwidth(long value);
    void SetUdpPorts(long control_first, long control_last, long voice_first, long voice_last);

    // Calls, login and registration.
    int Call(const wxString& dial_text);
    bool Hangup(int call_id);
    void HangupQuery();
    void TouchTone(char key, int call_id);
    void PlayTouchTone(char key);
    void SetOutputVolumeScale(int call_id, float level);
    void SetSoundDevices(int recording_device, int playback_device);
    void OnSoundDevicesChanged(int playback_device, int recording_device);
    void SetAccountNumber(const wxString& account) { m_account_number = account; }
    void SetPassword(const wxString& password) { m_password = password; }
    void QueryAccountBalance();
    void SetLoggedIn(bool on);
    void Register();
    void Unregister();
    wxString GetMacAddress();

    // Engine events and proxy choice.
    static void EngineWakeUpCallback();
    static int ProxyCallback(int call_id, int sip_code, const char* reason, int warning_code,
                             const char* warning_host, const char* warning_text, char* proxy_buffer,
                             int proxy_buffer_size, int* proxy_port, int* our_sip_port,
                             void* context, int* state);
    bool SelectProxy(wxString& host, long& port, long max_host_length, bool do_switch) {
        return m_proxy.SelectProxy(host, port, max_host_length, do_switch);
    }

    // State the windows read.
    int GetCallSlot() const { return m_call_slot; }
    int GetLastCallId() const { return m_last_call_id; }
    int GetActiveCallCount() const { return m_active_calls; }
    bool IsLoggedIn() const { return m_logged_in; }
    const wxString& GetAccountNumber() const { return m_account_number; }
    const wxString& GetUserName() const { return m_user_name; }
    const wxString& GetPassword() const { return m_password; }
    int GetBalanceQueryId() const { return m_balance_query_id; }
    int GetRegistrationId() const { return m_registration_id.load(); }
    int GetCurrentProxyIndex() const { return m_proxy.GetCurrentIndex(); }
    const spEngineApi& GetEngine() const { return *m_engine; }

  private:
    // Listener operations, on the GUI thread inside ProcessEvents.
    void OnIncomingCall(int call_id, const VrxIncomingCallEvent* event);
    void OnCallStatus(int call_id, int status, int sip_code, const char* reason, int warning_code,
                      const char* warning_host, const char* warning_text);
    void OnHoldStatus(int call_id, int flags);
    void OnVoicemailStatus(int registration_id, int waiting, int new_messages, int old_messages);
    void OnUcfStatus(int call_id, int enabled);
    void OnEngineNotify(int call_id, const char* event, const char* mime_type,
                        const char* mime_subtype, const char* contents);
    void OnRendezvousStatus(int added, const char* name, const char* description,
                            const char* address, int port);
    void OnBalanceQueryResult(int query_id, const VrxBalanceEvent* event);
    void OnRateInfo(int call_id, const VrxRateInfoEvent* event);
    void OnCallDetail(int type, const void* block);
    void BindListener();

    void OnEngineWakeUp(wxThreadEvent& event);
    void OnProxyNoticeEvent(wxThreadEvent& event);
    void OnShowMessageEvent(wxThreadEvent& event);

    int SetIntParameter(int id, int value);
    int SetTextParameter(int id, const wxString& text);
    void StoreLastKnownGoodProxy();
    wxString BalanceText(int balance, const wxString& currency, const wxString& mask) const;
    bool CallSlotBusyForIncoming() const;

    // The adapter whose engine was started; the engine's notify callback
    // takes no context.
    static std::atomic<spVoipHandler*> s_wake_up_target;

    BrandLookup m_brand;
    MessagePresenter m_present_message;
    int m_call_slot = -1;
    int m_last_call_id = -1;
    std::unique_ptr<spEngineApi> m_engine;
    wxString m_display_name;
    wxString m_account_number;
    wxString m_capture_file;
    wxString m_user_name;
    wxString m_password;
    int m_balance_query_id = -1;
    std::atomic<int> m_registration_id{-1};
    bool m_logged_in = false;
    int m_recording_device = -1;
    int m_playback_device = -1;
    int m_active_calls = 0;
    spProxySelector m_proxy;
    VrxCallListener m_listener{};
};

// The one adapter, created on first use with the brand settings.
spVoipHandler& GetVoipHandler();
// Installs an adapter built elsewhere (tests, or start-up with its own
// brand lookup); the previous one is deleted.
void SetVoipHandler(std::unique_ptr<spVoipHandler> handler);
void DeleteVoipHandler();
