#pragma once

#include <sigc++/sigc++.h>
#include <wx/string.h>

class wxWindow;
class wxKeyEvent;
class spCountryCodeSelector;

// Combines the answers of the quit slots: the program may quit only when
// every connected slot agreed. A slot that declined (the user said no)
// cannot be outvoted by a slot that runs after it; with no slot the answer
// is false.
struct spQuitAccumulator {
    typedef bool result_type;
    template <typename Iterator>
    result_type operator()(Iterator first, Iterator last) const {
        bool any = false;
        bool all = true;
        for (; first != last; ++first) {
            any = true;
            if (!*first) all = false;
        }
        return any && all;
    }
};

// The hub through which windows, screen handlers and the engine adapter
// talk to each other. Only the GUI thread emits; slots run synchronously in
// connection order. Subscribers derive from sigc::trackable so that their
// slots go away with them.
class spGuiSignals {
  public:
    sigc::signal<void, wxWindow*> m_sig_show_about;
    sigc::signal<void, wxWindow*> m_sig_show_call_history;
    sigc::signal<void, wxWindow*, spCountryCodeSelector*> m_sig_show_country_codes;
    sigc::signal<void, wxWindow*, const wxString&, const wxString&> m_sig_show_popup;
    sigc::signal<void, const wxString&> m_sig_close_screen;
    sigc::signal<void, wxKeyEvent&> m_sig_login_hot_key;
    sigc::signal<void, wxKeyEvent&> m_sig_login_arrow_key;
    sigc::signal<void, wxKeyEvent&> m_sig_login_enter_key;
    sigc::signal<void> m_sig_hot_key_dial;
    sigc::signal<void> m_sig_hot_key_call_history;
    sigc::signal<void> m_sig_hot_key_end_call;
    sigc::signal<void, char> m_sig_digit;
    sigc::signal<void, char> m_sig_digit_combo_focus;
    sigc::signal<void> m_sig_focus_number_input;
    sigc::signal<void, const wxString&> m_sig_country_code;
    sigc::signal<void, wxWindow*> m_sig_show_settings;
    sigc::signal<void, bool> m_sig_show_main_window;
    // clear the fields, automatic login allowed, message to show
    sigc::signal<void, bool, bool, const wxString&> m_sig_show_login;
    sigc::signal<void> m_sig_settings_applied;
    sigc::signal<void> m_sig_logged_in;
    sigc::signal<void> m_sig_logged_out;
    sigc::signal<void> m_sig_logout;
    // force; answers whether the program may quit
    sigc::signal<bool, bool>::accumulated<spQuitAccumulator> m_sig_quit;
    // dial string, contact name
    sigc::signal<void, const wxString&, const wxString&> m_sig_make_call;
    // playback device, recording device
    sigc::signal<void, int, int> m_sig_sound_devices;
    // request id, SIP code, reason
    sigc::signal<void, int, int, const wxString&> m_sig_proxy_notice;
    // call id, status, SIP code, reason, warning code, warning host, warning text
    sigc::signal<void, int, int, int, const wxString&, int, const wxString&, const wxString&>
        m_sig_call_status;
    // account number, status, SIP code, reason
    sigc::signal<void, const wxString&, int, int, const wxString&> m_sig_registration_status;
    // call id, hold flags
    sigc::signal<void, int, int> m_sig_hold_status;
    // call id, number, name
    sigc::signal<void, int, const wxString&, const wxString&> m_sig_incoming_call;
    // message waiting, new, old
    sigc::signal<void, int, int, int> m_sig_voicemail_status;
    sigc::signal<void> m_sig_balance_query_started;
    sigc::signal<void> m_sig_login_succeeded;
    // code, reason
    sigc::signal<void, int, const wxString&> m_sig_balance_query_failed;
    // balance in hundredths, display text
    sigc::signal<void, int, const wxString&> m_sig_balance;
    // call id, rate per minute, rate text, time left, country, plan
    sigc::signal<void, int, double, const wxString&, int, const wxString&, const wxString&>
        m_sig_rate_info;
    // duration
    sigc::signal<void, int> m_sig_call_detail_current;
    // duration, dialled number, country, is the last call, date, cost text
    sigc::signal<void, int, const wxString&, const wxString&, bool, const wxString&,
                 const wxString&>
        m_sig_call_record;
};

// The one hub, created on first use.
spGuiSignals& GetGuiSignals();
// Destroys the hub at shut-down; no signal may be emitted afterwards.
void DeleteGuiSignals();
