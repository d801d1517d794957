#pragma once

#include <cstdint>
#include <functional>

#include <sigc++/sigc++.h>
#include <wx/event.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "calls/missing_sound_devices.h"

class spCountryCodeSelector;
class spInputBoxHandler;
class spInputTextboxHandler;
class wxWindow;

// The main window's calls: dialling from the number input and the country
// code, the checks and the dial tone before the engine adapter is asked to
// call, ending the call, digits during a call, and the progress shown while
// it runs (status, running duration, rate, credit, balance, termination
// message) up to the hand-off of the finished call to the recent numbers
// and the call records. One call at a time. GUI thread only.
class spCallControl : public wxEvtHandler, public sigc::trackable {
  public:
    // What the window around the call control supplies. Every hook has a
    // working default, so a missing one only loses its effect.
    struct Hooks {
        // A message box; returns the toolkit's answer (wxOK, wxYES, ...).
        std::function<int(const wxString& message, const wxString& caption, long style)>
            message_box;
        // The unmute questions before a call; false: no call.
        std::function<bool()> check_sound_ready;
        // The sound devices a call would have to do without.
        std::function<spMissingSound()> missing_sound_devices;
        // Plays the dial tone to its end, the event loop running meanwhile.
        std::function<void(const wxString& file, int device)> play_dial_tone;
        // Switches the window between its dialling face (false) and its call
        // face (true): the dial button's bitmaps, the minimal call panel.
        std::function<void(bool call_face)> show_call_face;
    };

    spCallControl(wxWindow* window, spInputBoxHandler* input_box,
                  spInputTextboxHandler* input_textbox, spCountryCodeSelector* selector,
                  Hooks hooks);
    ~spCallControl() override;

    // Layout and brand flags, read by the window at construction.
    struct Style {
        bool minimal = false;
        bool keypad = false;
        bool format_call = false;
        bool country_choice = true;
        bool tech_details = true;
    };
    void SetStyle(const Style& style) { m_style = style; }
    // Replaces the message box and the sound questions, for tests of the
    // assembled window.
    void SetHooksForTest(std::function<int(const wxString&, const wxString&, long)> message_box) {
        m_hooks.message_box = std::move(message_box);
        m_hooks.check_sound_ready = [] { return true; };
        m_hooks.missing_sound_devices = [] { return spMissingSound(); };
        m_hooks.play_dial_tone = [](const wxString&, int) {};
    }

    // The dial button, Enter in the number input and the hot keys: dials in
    // dial mode, otherwise ends the call.
    void OnCallButton();
    // The call-history button: ends the call while one runs.
    void OnCallHistoryButton();

    // Hub slots.
    void OnGuiMakeCall(const wxString& dial_string, const wxString& contact_name);
    void OnDigit(char digit);
    void OnCallStatus(int call_id, int status, int sip_code, const wxString& reason,
                      int warning_code, const wxString& warning_host, const wxString& warning_text);
    void OnBalance(int value, const wxString& text);
    void OnRateInfo(int call_id, double rate, const wxString& rate_text, int seconds_left,
                    const wxString& destination, const wxString& plan);
    void OnCallDetail(int seconds);
    void OnCallRecord(int duration, const wxString& number, const wxString& location,
                      bool is_current, const wxString& date, const wxString& cost);
    bool OnQuit(bool force);
    void OnLogout();

    void OnTimer(wxTimerEvent& event);
    void ShowDuration(std::int64_t seconds);
    void ShowDestination(const wxString& destination);

    int GetCallId() const { return m_call_id; }
    int GetCallState() const { return m_call_state; }
    bool IsDialMode() const { return m_dial_mode; }
    bool IsMakingCall() const { return m_making_call; }
    const wxString& GetDialString() const { return m_dial_string; }

  private:
    void TellOnceAboutMissingSound();
    void PlaceCall(const wxString& dial_string);
    void EndCall();
    void ToggleCallMode();
    void ShowCallDetailLabels(bool show);
    void ClearCallValues();
    void ShowCalledNumber();
    void ShowStatus(const wxString& text_id);
    void ShowTermination(int group, int sip_code, const wxString& reason, int warning_code,
                         const wxString& warning_text);
    void AddUnansweredRecentCall();
    void GreyCallValues();
    wxWindow* Find(const char* id) const;
    void SetText(const char* id, const wxString& text) const;
    wxString Text(const char* id) const;
    int Message(const wxString& message, const wxString& caption, long style);
    void ReissueQuit();

    wxWindow* m_window;
    spInputBoxHandler* m_input_box;
    spInputTextboxHandler* m_input_textbox;
    spCountryCodeSelector* m_selector;
    Hooks m_hooks;
    Style m_style;
    wxTimer m_timer;

    int m_call_id = -1;
    int m_call_state = 0;
    bool m_hangup_requested = false;
    bool m_dial_mode = true;
    bool m_making_call = false;
    // The user was told that calls go without sound; once is enough.
    bool m_missing_sound_told = false;
    std::int64_t m_call_start = 0;
    std::int64_t m_seconds_left = -1;
    wxString m_dial_string;
    wxString m_dialled_number;
    wxString m_dialled_country_code;
    // A quit or log-out that arrived while the dial tone played: the call
    // is not placed, and the request is carried out once the tone is over.
    bool m_quit_pending = false;
    bool m_quit_force = false;
    bool m_logout_pending = false;
};
