#include <wx/app.h>

#include "calls/main_window_calls.h"

#include "core/account_page_file.h"
#include "core/gui_signals.h"
#include "core/settings_access.h"
#include "core/string_resource.h"
#include "core/voip_handler.h"
#include "notices/message_box.h"
#include "trace/trace_log.h"
#include "windows/app_link.h"
#include "windows/login_frame.h"
#include "windows/main_frame.h"

bool spMainFrame::OnQuit(bool force) {
    trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_NOTICE, "spMainFrame::OnQuit, force=%d",
                force ? 1 : 0);
    if (m_quitting) return true;
    // The dial tone of a call being placed still plays inside this window's
    // handler; the call control quits once it is over.
    if (m_main_window_calls && m_main_window_calls->Calls().IsMakingCall()) return false;
    if (!force && GetVoipHandler().GetActiveCallCount() > 0) {
        const int answer = ShowMessageBox(
            GetStringResource().Get("ID_STR_UNENDED_CALLS_WARNING_MSG"),
            GetStringResource().Get("ID_MAIN_FRAME_TITLE"), wxYES_NO | wxICON_WARNING, this);
        if (answer != wxYES) return false;
    }
    m_quitting = true;

    g_settings.SetInt(SID_MAIN_WINDOW_HANDLE, 0);
    const spAppLink* app = GetAppLink();
    if (app != nullptr && app->IsFirstRun()) g_settings.SetBool(SID_FIRST_RUN, false);
    DeleteSavedAccountPage();
    if (m_login_frame != nullptr) {
        m_login_frame->SavePlacement();
        m_login_frame->Destroy();
        m_login_frame = nullptr;
    }
    if (m_placement_restored) SavePlacement();

    for (wxWindow* window : wxTopLevelWindows) window->Hide();
    Destroy();
    wxTheApp->ExitMainLoop();
    return true;
}

void spMainFrame::OnClose(wxCloseEvent& event) {
    if (m_quitting) {
        event.Skip();
        return;
    }
    if (event.CanVeto()) {
        if (!GetGuiSignals().m_sig_quit(false)) event.Veto();
        return;
    }
    const spAppLink* app = GetAppLink();
    if (app == nullptr || !app->IsLogoffAccepted()) GetGuiSignals().m_sig_quit(true);
}
