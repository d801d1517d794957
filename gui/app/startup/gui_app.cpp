#include "startup/gui_app.h"

#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/uilocale.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <csignal>
#include <cstdlib>

#include "brand/global_settings.h"
#include "core/gui_signals.h"
#include "core/language_folders.h"
#include "core/service_sources.h"
#include "core/settings_access.h"
#include "core/string_resource.h"
#include "core/voip_handler.h"
#include "dialling/key_filter.h"
#include "input/key_event_filter.h"
#include "input/pad_button.h"
#include "notices/message_box.h"
#include "paths/folder_name.h"
#include "records/cdr_list_handler.h"
#include "settings/autostart.h"
#include "settings/setting_schema.h"
#include "settings/settings_config.h"
#include "sliders/volume_slider_messages.h"
#include "startup/catalogues.h"
#include "startup/layout_style.h"
#include "startup/theme_marks.h"
#include "startup/window_frames.h"
#include "trace/log_directory.h"
#include "trace/trace_log.h"
#include "windows/closing_notice.h"
#include "windows/main_frame.h"
#include "windows/modeless_notice.h"
#include "windows/settings_save_notice.h"
#include "xml/xml_guard.h"
#include "xrc/handlers.h"

GUI& GetApp() {
    return static_cast<GUI&>(*wxTheApp);
}

namespace {

// A forced quit waits this long, at most, for the open dialogs to close.
constexpr int kQuitRetryMilliseconds = 20;
constexpr int kQuitTries = 100;

constexpr char kFailureText[] =
    "Failed to initialize the application. You may need to reinstall it.";

wxString Brand(const char* key) {
    return GetGlobalSettings()->Get(key);
}

std::string InstanceName() {
    return wxString::Format("SI-%s-%s", Brand("APP_NAME"), wxGetUserId()).utf8_string();
}

std::string InstanceFolder() {
    return InstanceRuntimeDirectory(GetGlobalSettings()->m_data_directory.utf8_string());
}

std::string InstanceSocketPath() {
    std::string folder = InstanceFolder();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + InstanceName() + ".sock";
}

// The layout passes the same guard as every other XML file before the
// toolkit's resource loader reads it.
bool LoadLayout(const wxString& file_name) {
    std::string bytes;
    std::string problem;
    if (!ReadCheckedXmlFile(file_name, bytes, problem)) {
        trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_ESSENTIAL, "Layout \"%s\" refused: %s",
                    file_name.utf8_str().data(), problem.c_str());
        return false;
    }
    return wxXmlResource::Get()->Load(file_name);
}

}  // namespace

GUI::GUI() {
    // The program draws nothing with OpenGL; without this the toolkit loads
    // the GL stack (tens of megabytes) only to choose a visual. A value the
    // user set is kept.
    setenv("GDK_GL", "disable", 0);
}

void GUI::OnInitCmdLine(wxCmdLineParser& parser) {
    wxApp::OnInitCmdLine(parser);
    parser.AddSwitch("ide", wxEmptyString, "Running inside the development environment?");
    parser.AddSwitch("auto", wxEmptyString, "Automatical launch at start-up?");
}

bool GUI::OnCmdLineParsed(wxCmdLineParser& parser) {
    if (!wxApp::OnCmdLineParsed(parser)) return false;
    m_ide = parser.Found("ide");
    return true;
}

bool GUI::Fail(const char* log_line) {
    return Fail(log_line, kFailureText);
}

bool GUI::Fail(const char* log_line, const wxString& message) {
    trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_ESSENTIAL, "%s", log_line);
    ShowMessageBox(message, "Error", kNoticeStyle, nullptr);
    return false;
}

bool GUI::OnInit() {
    if (!wxApp::OnInit()) return false;
    PreferThemeMarkBitmaps();

    // The program's files lie beside it; a bare name started through PATH
    // has no folder in its first argument, so the executable's path is asked.
    if (!m_ide && argc > 0) {
        const wxFileName program(wxStandardPaths::Get().GetExecutablePath());
        if (program.DirExists()) wxSetWorkingDirectory(program.GetPath());
    }

    g_trace_log.Init("GUI", 0xffff, 4);
    g_log_directory = UserLogDirectory(GetGlobalSettings()->GetAppName().utf8_string());
    g_trace_log.SetDirectory(g_log_directory);
    wxLog::SetActiveTarget(nullptr);
    wxLog::DontCreateOnDemand();

    spGlobalSettings* brand = GetGlobalSettings();
    if (!brand->Load("Settings.xrc")) {
        if (!IsPlainFolderName(brand->GetAppName())) {
            return Fail("GUI::OnInit(), the brand's product name cannot name a folder",
                        wxString::Format("The product name \"%s\" in the brand file cannot name a "
                                         "folder. You may need to reinstall the application.",
                                         brand->GetAppName()));
        }
        return Fail("GUI::OnInit(), failed to init global settings");
    }
    brand->m_program_directory = wxGetCwd();
    // The log is not on yet; its folder follows the brand's product name.
    g_log_directory = UserLogDirectory(brand->GetAppName().utf8_string());
    g_trace_log.SetDirectory(g_log_directory);

    const spSettingsFiles settings_files = DefaultSettingsFiles(brand->GetAppName());
    if (!CreateSettingsConfig(brand->GetAppName(), brand->GetVendorName(), settings_files)) {
        return Fail("GUI::OnInit(), the settings file is not a regular file",
                    wxString::Format("The settings file \"%s\" is not a regular file. Move it "
                                     "away and start the program again.",
                                     settings_files.user_file));
    }
    if (!g_settings.Init(g_setting_defs.data()))
        return Fail("GUI::OnInit(), failed to init settings.");

    ChooseLanguage();
    if (SettingBool(SID_ENABLE_TRACE)) g_trace_log.Enable(true);
    TellWhenSettingsAreNotSaved();
    m_first_run = SettingBool(SID_FIRST_RUN);

    if (!GetStringResource().Load(Brand("STR_RESOURCE_FILENAME")))
        return Fail("GUI::OnInit(), failed to init string resource.");

    const spStringResource& texts = GetStringResource();
    LabelMessageBoxButtons();
    CentreMessageBoxesOnTheirParents();
    IgnoreFramesOfHiddenWindows();
    SetVolumeSliderMessages(texts.Get("ID_STR_AUDIO_VOLUME_MSG_BOX_TITLE"),
                            texts.Get("ID_STR_AUDIO_IN_VOLUME_DISABLED_MSG"),
                            texts.Get("ID_STR_AUDIO_OUT_VOLUME_DISABLED_MSG"),
                            texts.Get("ID_STR_NO_SOUND_DEVICE_LISTED"));

    if (!ClaimSingleInstance()) return false;
    if (const int removed = RemoveLeftoverSettingsSaves())
        trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_ESSENTIAL,
                    "GUI::OnInit(), removed %d temporary settings file(s) of interrupted saves.",
                    removed);
    if (const int removed = RemoveLeftoverRecordsSaves())
        trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_ESSENTIAL,
                    "GUI::OnInit(), removed %d temporary call records file(s) of interrupted "
                    "writes.",
                    removed);
    if (const int removed = RemoveLeftoverAutoStartSaves(Brand("APP_NAME")))
        trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_ESSENTIAL,
                    "GUI::OnInit(), removed %d temporary log-on entry file(s) of interrupted "
                    "writes.",
                    removed);

    wxImage::AddHandler(new wxICOHandler);
    wxImage::AddHandler(new wxPNGHandler);

    InstallProgramCoreSources();
    ShowEngineNoticesOverMainWindow();
    if (!GetVoipHandler().Init()) return Fail("GUI::OnInit(), failed to initialize VoipHandler.");
    m_voip_ready = true;

    InitAllHandlers();
    if (!LoadLayout(Brand("GUI_RESOURCE_FILENAME")))
        return Fail("GUI::OnInit(), failed to init xml resource.");
    MatchDialerStyleToLayout(*brand);

    GetGuiSignals();

    spMainFrame* frame = spMainFrame::Create();
    if (frame == nullptr) return Fail("GUI::OnInit(), failed to create the main window.");
    SetTopWindow(frame);
    brand->m_main_frame = frame;

    GetCDRListHandler().ConnectSignals(frame);
    m_cdr_ready = true;

    Bind(wxEVT_QUERY_END_SESSION, &GUI::OnQueryEndSession, this);
    Bind(wxEVT_KEY_DOWN, &GUI::OnKeyEvent, this);
    Bind(wxEVT_KEY_UP, &GUI::OnKeyEvent, this);
    Bind(wxEVT_CHAR, &GUI::OnKeyEvent, this);
    m_modal_dialogs.Register();
    m_quit_timer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { QuitWhenDialogsClosed(); });
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        SetSignalHandler(signal, &GUI::OnTerminationSignal);

    frame->Start();
    return true;
}

void GUI::ChooseLanguage() {
    wxString code = SettingText(SID_LANGUAGE);
    const wxString brand_code = Brand("LANGUAGE_CODE");
    if (code.empty()) {
        code = brand_code;
        g_settings.SetString(SID_LANGUAGE, code, true);
    }
    wxXmlResource::Get()->SetFlags(wxXRC_USE_LOCALE);

    m_language_info = wxLocale::FindLanguageInfo(code);
    if (m_language_info == nullptr) {
        UseLanguageFolders(wxString());
        trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_ESSENTIAL,
                    "GUI::OnInit(), failed to find language code '%s' (using default '%s').",
                    code.utf8_str().data(), brand_code.utf8_str().data());
        return;
    }
    const wxString canonical = m_language_info->CanonicalName;
    const wxString description = m_language_info->Description;
    // Numbers and dates follow whatever locale the system gives the user;
    // the texts come from the catalogues whether or not the C library has
    // the chosen language.
    wxUILocale::UseDefault();
    if (!wxLocale::IsAvailable(m_language_info->Language))
        trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_ESSENTIAL,
                    "GUI::OnInit(), failed to initialize locale for language '%s' [%s] (texts "
                    "still translated; numbers and dates in the system's format).",
                    code.utf8_str().data(), canonical.utf8_str().data());
    if (UseCatalogues(code, Brand("LOCALE_DIR"))) return;
    trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_ESSENTIAL,
                "GUI::OnInit(), failed to add catalog file '%s' for language '%s' [%s] (using "
                "English).",
                Brand("APP_NAME").utf8_str().data(), canonical.utf8_str().data(),
                description.utf8_str().data());
}

bool GUI::ClaimSingleInstance() {
    const std::string folder = InstanceFolder();
    m_instance_checker = std::make_unique<wxSingleInstanceChecker>();
    // A lock that cannot be made (a runtime folder that is missing or not
    // this user's, as after su) tells nothing of another instance.
    // The name is UTF-8, as file names are: not the locale's encoding.
    if (!m_instance_checker->Create(wxString::FromUTF8(InstanceName()),
                                    wxString::FromUTF8(folder))) {
        const std::string line =
            "GUI::OnInit(), failed to create the single-instance lock in '" + folder + "'.";
        return Fail(line.c_str());
    }
    if (!m_instance_checker->IsAnotherRunning()) {
        m_instance_channel.Listen(InstanceSocketPath(),
                                  [this] { CallAfter(&GUI::RaiseRunningWindow); });
        return true;
    }
    trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_ESSENTIAL,
                "GUI::OnInit(), another instance is running.");
    if (SettingInt(SID_MAIN_WINDOW_HANDLE) != 0)
        spInstanceChannel::RequestRaise(InstanceSocketPath());
    return false;
}

void GUI::RaiseRunningWindow() {
    if (spMainFrame* frame = GetGlobalSettings()->m_main_frame) frame->OnActivateRequest();
}

void GUI::OnTerminationSignal(int) {
    GetApp().QuitWhenDialogsClosed();
}

// Runs from the event loop, not inside the signal: a session that ends or a
// plain kill quits as a forced quit does. Never under a dialog or message
// box that waits for an answer, whose loop runs inside the windows the quit
// destroys: they are closed first, innermost first, each returning before
// the next, and the quit goes on once none is left (or they do not go).
void GUI::QuitWhenDialogsClosed() {
    if (m_modal_dialogs.AnyOpen() && ++m_quit_tries <= kQuitTries) {
        m_modal_dialogs.CloseInnermost();
        m_quit_timer.StartOnce(kQuitRetryMilliseconds);
        return;
    }
    m_quit_tries = 0;
    if (GetGlobalSettings()->m_main_frame == nullptr) {
        ExitMainLoop();
        return;
    }
    GetGuiSignals().m_sig_quit(true);
}

void GUI::OnQueryEndSession(wxCloseEvent& event) {
    if (m_logoff_accepted) return;
    const bool accepted = GetGuiSignals().m_sig_quit(!event.CanVeto());
    if (accepted)
        m_logoff_accepted = true;
    else if (event.CanVeto())
        event.Veto();
}

int GUI::OnExit() {
    // Windows closed during the run go first; none of them may outlive the
    // services below.
    DeletePendingObjects();
    m_quit_timer.Stop();
    m_modal_dialogs.Unregister();
    m_instance_channel.Stop();

    // The engine ends before the hub goes, so no engine event can reach a
    // deleted hub.
    if (m_voip_ready) {
        spClosingNotice notice;
        GetVoipHandler().Terminate([&notice] { notice.Tick(); });
        DeleteVoipHandler();
        m_voip_ready = false;
    }
    if (m_cdr_ready) {
        GetCDRListHandler().OnQuit(true);
        DeleteCDRListHandler();
        m_cdr_ready = false;
    }
    DeleteGuiSignals();
    DeleteStringResource();
    wxXmlResource::Get()->ClearHandlers();

    g_settings.Reset();
    DestroySettingsConfig();
    DestroyGlobalSettings();
    g_trace_log.Close();
    m_instance_checker.reset();
    return wxApp::OnExit();
}

void GUI::OnKeyEvent(wxKeyEvent& event) {
    spKeyFilter filter;
    filter.m_login_hot_key_armed = m_login_hot_key_armed;
    filter.m_login_enter_armed = m_login_enter_armed;
    FilterKeyEvent(event, filter, GetGlobalSettings()->m_main_frame, &ShowPadButton);
    m_login_hot_key_armed = filter.m_login_hot_key_armed;
    m_login_enter_armed = filter.m_login_enter_armed;
}
