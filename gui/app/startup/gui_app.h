#pragma once

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/snglinst.h>
#include <wx/timer.h>

#include <memory>

#include "startup/instance_channel.h"
#include "startup/modal_dialogs.h"
#include "windows/app_link.h"

class wxCmdLineParser;

// The application: brings the program up in a fixed order and takes it
// down again in the reverse dependency order.
class GUI : public wxApp, public spAppLink {
  public:
    GUI();
    bool OnInit() override;
    int OnExit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;
    bool IsFirstRun() const override { return m_first_run; }
    bool IsLogoffAccepted() const override { return m_logoff_accepted; }

    bool m_first_run = false;
    bool m_ide = false;
    bool m_voip_ready = false;
    bool m_cdr_ready = false;
    bool m_logoff_accepted = false;
    bool m_login_hot_key_armed = false;
    bool m_login_enter_armed = false;
    std::unique_ptr<wxSingleInstanceChecker> m_instance_checker;
    const wxLanguageInfo* m_language_info = nullptr;

  private:
    bool Fail(const char* log_line);
    // A failure the user can mend: the message says what is wrong.
    bool Fail(const char* log_line, const wxString& message);
    void ChooseLanguage();
    // False when another instance runs (it was asked to come forward).
    bool ClaimSingleInstance();
    void RaiseRunningWindow();
    void OnQueryEndSession(wxCloseEvent& event);
    // Keys that no window used: hot keys, digits, the pad buttons.
    void OnKeyEvent(wxKeyEvent& event);
    static void OnTerminationSignal(int signal);
    void QuitWhenDialogsClosed();

    spInstanceChannel m_instance_channel;
    spModalDialogs m_modal_dialogs;
    wxTimer m_quit_timer;
    int m_quit_tries = 0;
};

GUI& GetApp();
