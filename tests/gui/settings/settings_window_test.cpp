#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/settings_access.h"
#include "core/string_resource.h"
#include "core/text_format.h"
#include "core/voip_handler.h"
#include "gui_env.h"
#include "settings/port_rules.h"
#include "settings/settings_screen.h"
#include "settings_fixture.h"
#include "sound/sound_devices.h"
#include "text/image_list_box.h"
#include "trace/log_directory.h"
#include "trace/trace_log.h"
#include "windows/login_frame.h"
#include "wx_printers.h"

namespace {

namespace fs = std::filesystem;

// The sound page's devices: two that only play ("spspeaker", "spheadset")
// and none that records, unless the machine has a sound card of its own.
class SoundDevicesEnvironment : public ::testing::Environment {
  public:
    // Runs once before the first test, so the devices exist before any window asks for them; the
    // folder name carries the process id so two runs at once do not write the same file.
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("sp_settings_alsa_" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        std::ofstream conf(m_dir / "asoundrc");
        // Each device is an asym PCM with only a playback side, writing raw data to /dev/null,
        // which is why the recording list stays empty on a machine without a sound card.
        for (const char* name : {"spspeaker", "spheadset"}) {
            conf << "pcm." << name << " {\n  type asym\n  playback.pcm {\n    type file\n"
                 << "    slave.pcm \"null\"\n    file \"/dev/null\"\n    format \"raw\"\n  }\n}\n";
        }
        // The system's alsa.conf is read first and this file after it, so the two names are added
        // to the usual definitions; the final 1 overwrites any value already in the environment.
        setenv("ALSA_CONFIG_PATH",
               ("/usr/share/alsa/alsa.conf:" + (m_dir / "asoundrc").string()).c_str(), 1);
        // Keeps the JACK client library from launching a server while devices are enumerated.
        setenv("JACK_NO_START_SERVER", "1", 1);
    }
    // Removes the folder, and the asoundrc in it, after the last test.
    void TearDown() override { fs::remove_all(m_dir); }

  private:
    fs::path m_dir;
};

// gtest takes ownership of the environment and calls its SetUp before any test; the pointer is
// kept only so the registration runs during static initialisation.
const auto* const g_sound_devices =
    ::testing::AddGlobalTestEnvironment(new SoundDevicesEnvironment);

// Helpers that read controls by their layout id, through the fixture's Get, so each check reads
// like the control it names.
class SettingsWindowTest : public SettingsWindowFixture {
  protected:
    // Values apart from every default, so that a control showing its
    // layout's value is caught.
    void StoreValues() {
        g_settings.SetBool(SID_AUTO_START, true);
        g_settings.SetBool(SID_COMPUTER_SHARED, false);
        g_settings.SetBool(SID_LOGIN_SAVE_USERNAME, true);
        g_settings.SetBool(SID_LOGIN_SAVE_PASSWORD, false);
        g_settings.SetBool(SID_AUTO_LOGIN, false);
        g_settings.SetBool(SID_ENABLE_AEC, true);
        g_settings.SetBool(SID_ENABLE_AGC, false);
        g_settings.SetBool(SID_ENABLE_VAD, false);
        g_settings.SetString(SID_SIP_PROXY, " sip.example.test ", false);
        g_settings.SetInt(SID_SIP_PROXY_PORT, 5070);
        g_settings.SetString(SID_SIP_PROXY2, "backup.example.test", false);
        g_settings.SetInt(SID_SIP_PROXY2_PORT, 5080);
        g_settings.SetBool(SID_AUTO_PORT_ASSIGNMENT, false);
        g_settings.SetInt(SID_CONTROL_UDP_PORT, 5060);
        g_settings.SetInt(SID_CONTROL_UDP_PORT2, 5069);
        g_settings.SetInt(SID_VOICE_UDP_PORT, 10000);
        g_settings.SetInt(SID_VOICE_UDP_PORT2, 10099);
        g_settings.SetInt(SID_BANDWIDTH, 2);
        g_settings.SetBool(SID_ENABLE_PCP_TRACE, true);
        g_settings.SetInt(SID_NUMBER_LOGFILES, 7);
        g_settings.SetString(SID_LANGUAGE, "es", true);
    }
    // In the minimal style the proxy fields of the options panel are the
    // ones shown (the network page has its own, hidden).
    wxString Text(const char* id) {
        // The options panel is looked up on every call because the window is closed and reopened,
        // in either style, between loop passes.
        wxWindow* root =
            m_window->IsMinimal() ? m_window->FindWindow(XRCID("ID_PANEL_OPTIONS")) : m_window;
        auto* field = dynamic_cast<wxTextCtrl*>(root->FindWindow(XRCID(id)));
        // A missing field yields "(none)", so the comparison fails with a readable value instead
        // of dereferencing null.
        return field != nullptr ? field->GetValue() : wxString("(none)");
    }
    bool Checked(const char* id) { return Get<wxCheckBox>(id)->GetValue(); }
    bool Radio(const char* id) { return Get<wxRadioButton>(id)->GetValue(); }
};

}  // namespace

TEST(PortRules, WholeNumbersOnlyAndTheEndsFollow) {
    struct Case {
        const char* text;
        bool valid;
        long value;
    } const cases[] = {{"5060", true, 5060},   {" 7 ", true, 7},    {"0", true, 0},
                       {"65535", true, 65535}, {"65536", false, 0}, {"", false, 0},
                       {"5e3", false, 0},      {"+80", false, 0},   {"-1", false, 0},
                       {"50.6", false, 0},     {"5,060", false, 0}, {"123456", false, 0}};
    // ReadPortNumber accepts plain decimal digits, with spaces around them allowed, and a result
    // from 0 to 65535; signs, exponents, decimal points, group separators, empty text and 65536 or
    // more are all refused.
    for (const Case& c : cases) {
        long value = 0;
        EXPECT_EQ(ReadPortNumber(c.text, value), c.valid) << c.text;
        // For a refused text the value is not compared, as the cases give no expectation for what
        // it holds.
        if (c.valid) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // FollowingControlEnd gives the new end when the end lies below the typed start, 5000 for
    // start 5000 over end 4000, and -1, leave the end alone, when it is at or above the start,
    // including 0 over 0.
    EXPECT_EQ(FollowingControlEnd(5000, 4000), 5000);
    EXPECT_EQ(FollowingControlEnd(5000, 6000), -1);
    EXPECT_EQ(FollowingControlEnd(0, 0), -1);
    // FollowingVoiceEnd is expected to give 7003 for start 7001 over end 7000, and 7001 for start
    // 7000 over end 7000; an end of 8000 already above the start gives -1.
    EXPECT_EQ(FollowingVoiceEnd(7001, 7000), 7003);
    EXPECT_EQ(FollowingVoiceEnd(7000, 7000), 7001);
    EXPECT_EQ(FollowingVoiceEnd(7000, 8000), -1);
    // Restart question: a new range that holds the stored one asks nothing.
    EXPECT_FALSE(ControlPortsNeedRestart(false, false, 5060, 5069, 5000, 5100));
    // Narrowing the stored 5060 to 5069 at either end, to 5061 to 5069 or to 5060 to 5068, asks
    // for a restart.
    EXPECT_TRUE(ControlPortsNeedRestart(false, false, 5060, 5069, 5061, 5069));
    EXPECT_TRUE(ControlPortsNeedRestart(false, false, 5060, 5069, 5060, 5068));
    // With the second flag set even the full range, which holds the stored 0 to 0, asks; the next
    // case shows the same for the first flag over an unchanged range.
    EXPECT_TRUE(ControlPortsNeedRestart(false, true, 0, 0, 0, 65535));
    EXPECT_TRUE(ControlPortsNeedRestart(true, false, 5060, 5069, 5060, 5069));
}

// StoreValues runs on each of the four style and language passes, so every window opens over the
// same stored values.
TEST_F(SettingsWindowTest, EveryPageOfBothStylesShowsTheStoredValuesUnclippedInBothLanguages) {
    for (const bool minimal : {false, true}) {
        for (const char* language : {"en", "es"}) {
            const wxString style = minimal ? "minimal" : "full";
            SCOPED_TRACE(style + " " + language);
            StoreValues();
            // The account number is what the full style's login username field must show.
            GetVoipHandler().SetAccountNumber("1001");
            Open(minimal, language);
            const wxString app_name = "Varnistrale";
            EXPECT_EQ(m_window->GetName(), "SettingsScreen");
            // The auto-start label embeds the application name through its format string, so the
            // comparison holds in either language.
            EXPECT_EQ(Get<wxCheckBox>("ID_CHECKBOX_AUTO_START")->GetLabel(),
                      FormatString("ID_STR_SETTINGS_AUTO_START", {app_name}));
            // Spanish text is also checked directly, proving the labels came from the Spanish
            // strings and not merely from a format that matches in both.
            if (wxString(language) == "es") {
                EXPECT_TRUE(
                    Get<wxCheckBox>("ID_CHECKBOX_AUTO_START")->GetLabel().StartsWith("Iniciar"));
                EXPECT_EQ(Get<spImageListBox>("ID_IMGLSTBOX_SETTINGS")->GetLabelAt(1), "Sonido");
            }
            // Only the full style has these controls; the minimal style's reduced set in its
            // options panel is checked in the other branch.
            if (!minimal) {
                EXPECT_TRUE(Checked("ID_CHECKBOX_AUTO_START"));
                EXPECT_TRUE(Radio("ID_RADIOBUTTON_NOT_SHARED"));
                EXPECT_EQ(Text("ID_TEXTCTRL_LOGIN_USERNAME"), "1001");
                EXPECT_TRUE(Radio("ID_RADIOBUTTON_SAVE_USERNAME"));
                EXPECT_FALSE(Checked("ID_CHECKBOX_AUTO_LOGIN"));
                EXPECT_EQ(Get<wxChoice>("ID_CHOICE_LANGUAGE")->GetStringSelection(),
                          GetStringResource().Get("ID_STR_LANGUAGE_SPANISH"));
                // Two entries in the language choice, one for each language looped here.
                EXPECT_EQ(Get<wxChoice>("ID_CHOICE_LANGUAGE")->GetCount(), 2u);
                EXPECT_FALSE(Checked("ID_CHECKBOX_HEADPHONE"));
                EXPECT_FALSE(Checked("ID_CHECKBOX_AGC"));
                EXPECT_FALSE(Checked("ID_CHECKBOX_VAD"));
                EXPECT_EQ(Text("ID_TEXTCTRL_BACKUP_SIP_PROXY"), "backup.example.test");
                EXPECT_EQ(Text("ID_TEXTCTRL_BACKUP_SIP_PROXY_PORT"), "5080");
                EXPECT_FALSE(Checked("ID_CHECKBOX_AUTO_PORTS"));
                EXPECT_EQ(Text("ID_TEXTCTRL_CONTROL_UDP_PORT"), "5060");
                EXPECT_EQ(Text("ID_TEXTCTRL_CONTROL_UDP_PORT2"), "5069");
                EXPECT_EQ(Text("ID_TEXTCTRL_VOICE_UDP_PORT"), "10000");
                EXPECT_EQ(Text("ID_TEXTCTRL_VOICE_UDP_PORT2"), "10099");
                // Stored bandwidth 2 is index 2 of this choice, and selection 2 of the minimal
                // style's radio box below.
                EXPECT_EQ(Get<wxChoice>("ID_CHOICE_BANDWIDTH")->GetSelection(), 2);
                EXPECT_TRUE(Checked("ID_CHECKBOX_PCP_TRACE"));
                EXPECT_EQ(Get<wxSpinCtrl>("ID_SPINCTRL_NUMBER_LOGFILES")->GetValue(), 7);
                // Each of the four pages is shown in turn, checked for cut labels and saved as a
                // screenshot named by style, language and page.
                for (int page = 0; page < 4; ++page) {
                    ShowPage(page);
                    EXPECT_EQ(m_window->GetCurrentPage(), page);
                    EXPECT_EQ(ClippedTexts(), std::vector<wxString>()) << "page " << page;
                    Shot(wxString::Format("%s_%s_page%d", style, language, page));
                }
            } else {
                EXPECT_TRUE(Radio("ID_RADIOBUTTON_MIC_SPEAKERS"));
                EXPECT_EQ(Get<wxRadioBox>("ID_BANDWIDTH_RADIOBOX")->GetSelection(), 2);
                // The stored language "es" is the second entry, index 1.
                EXPECT_EQ(Get<wxRadioBox>("ID_LANGUAGE_RADIOBOX")->GetSelection(), 1);
                EXPECT_EQ(ClippedTexts(), std::vector<wxString>());
                Shot(wxString::Format("%s_%s_options", style, language));
            }
            // The stored proxy " sip.example.test " had spaces on both sides; the field must show
            // it trimmed.
            EXPECT_EQ(Text("ID_TEXTCTRL_DEFAULT_SIP_PROXY"), "sip.example.test");
            EXPECT_EQ(Text("ID_TEXTCTRL_DEFAULT_SIP_PROXY_PORT"), "5070");
            const wxSize size = m_window->GetSize();
            // Minimum outer widths: 350 pixels for the minimal style, 400 for the full one.
            EXPECT_GE(size.x, minimal ? 350 : 400);
            Close();
        }
    }
}

namespace {

// The window as the program shows it (modal, over the window that asked),
// once the window manager has framed it: its client area holds the whole
// layout, no label is cut and it stands in the middle of its parent.
std::vector<std::string> PlacementFaults(wxDialog& window, const wxWindow& parent) {
    // An empty list means the window passes; each fault is a readable line, reported later with
    // the number of its opening.
    std::vector<std::string> faults;
    // The sizer's minimum size is what the layout needs; a client area below it in either
    // dimension means part of the layout is cut off.
    const wxSize need = window.GetSizer()->GetMinSize();
    const wxSize has = window.GetClientSize();
    if (has.x < need.x || has.y < need.y)
        faults.push_back(wxString::Format("client area %dx%d, the layout needs %dx%d", has.x, has.y,
                                          need.x, need.y)
                             .utf8_string());
    for (const wxString& label : SettingsWindowFixture::ClippedTexts(window))
        faults.push_back("cut: " + label.utf8_string());
    // Centres are screen position plus half the outer size, with integer division; the 2-pixel
    // tolerance per axis absorbs the rounding of both windows. A parent at 100,100 sized 360x420
    // has its centre at 280,310.
    const wxPoint centre = window.GetScreenRect().GetPosition() + window.GetSize() / 2;
    const wxPoint parent_centre = parent.GetScreenRect().GetPosition() + parent.GetSize() / 2;
    if (std::abs(centre.x - parent_centre.x) > 2 || std::abs(centre.y - parent_centre.y) > 2)
        faults.push_back(wxString::Format("centre at %d,%d, its parent's at %d,%d", centre.x,
                                          centre.y, parent_centre.x, parent_centre.y)
                             .utf8_string());
    return faults;
}

}  // namespace

// Under a window manager, which tells the size of the frame it puts around a
// window only once the window is on screen: every opening, not only the
// first, shows the whole window centred on the one that asked for it.
TEST_F(SettingsWindowTest, OpensWholeAndCentredOnItsParentTenTimesInARow) {
    for (const bool minimal : {false, true}) {
        for (const char* language : {"en", "es"}) {
            const wxString look = wxString(minimal ? "minimal" : "full") + "_" + language;
            SCOPED_TRACE(look);
            // Prepare readies style and language without opening the window, since the handler
            // opens it below.
            Prepare(minimal, language);
            // A dialog that asks, as the login window does.
            auto* parent =
                new wxDialog(nullptr, wxID_ANY, "login", wxDefaultPosition, wxSize(360, 420));
            // The parent is shown and given time so the window manager has placed it before it is
            // centred.
            parent->Show();
            Pump(std::chrono::milliseconds(200));
            // Where the window manager put it may leave no room to centre
            // the settings window on it.
            parent->CentreOnScreen();
            Pump(std::chrono::milliseconds(200));
            // One handler is shown ten times, so every opening after the first runs over whatever
            // the handler keeps between openings.
            spSettingsScreenHandler screen(m_frame);
            for (int opening = 1; opening <= 10; ++opening) {
                bool seen = false;
                // Queued before Show so that it runs among the events processed while the window
                // is open; it takes the modal dialog found among the top-level windows.
                wxTheApp->CallAfter([&] {
                    wxDialog* window = nullptr;
                    for (wxWindow* top : wxTopLevelWindows) {
                        auto* dialog = dynamic_cast<wxDialog*>(top);
                        if (dialog != nullptr && dialog->IsModal()) window = dialog;
                    }
                    // With no modal dialog found, seen stays false and the check after Show
                    // reports that opening.
                    if (window == nullptr) return;
                    seen = true;
                    // The frame's size comes from the window manager a
                    // moment after the window shows.
                    Pump(std::chrono::milliseconds(400));
                    std::vector<std::string> faults = PlacementFaults(*window, *parent);
                    // After the first 400 ms, up to 40 more checks 50 ms apart, two seconds in
                    // all, let the window manager settle; only faults still present at the end
                    // fail.
                    for (int wait = 0; wait < 40 && !faults.empty(); ++wait) {
                        Pump(std::chrono::milliseconds(50));
                        faults = PlacementFaults(*window, *parent);
                    }
                    for (const std::string& fault : faults)
                        ADD_FAILURE() << "opening " << opening << ": " << fault;
                    if (opening == 10) Shot(*window, look + "_tenth_opening");
                    // Ending the window with Cancel lets Show return, so the next opening can
                    // start.
                    window->EndModal(wxID_CANCEL);
                });
                screen.Show(parent);
                EXPECT_TRUE(seen) << "opening " << opening;
                // A user's pause: what the window manager says about the
                // closed window reaches the program before the next opening.
                Pump(std::chrono::milliseconds(200));
            }
            // The parent goes once its ten openings are done, before the next style and language
            // pair builds its own.
            parent->Destroy();
            Close();
        }
    }
}

// The login window's buttons, beside the settings window they open, in
// both styles and languages: each keeps room around its text and the row
// stays within the window.
TEST_F(SettingsWindowTest, LoginButtonsKeepTheirTextOffTheirEdges) {
    for (const bool minimal : {false, true}) {
        for (const char* language : {"en", "es"}) {
            const wxString look = wxString(minimal ? "minimal" : "full") + "_" + language;
            SCOPED_TRACE(look);
            Prepare(minimal, language);
            auto* login = new spLoginFrame;
            login->Show();
            Pump(std::chrono::milliseconds(100));
            // left holds the previous button's right edge; starting at 0 also requires the first
            // button to begin past the window's left edge.
            int left = 0;
            for (const char* id : {"ID_BUTTON_SETTINGS", "ID_BUTTON_EXIT", "wxID_OK"}) {
                auto* button = dynamic_cast<wxButton*>(login->FindWindow(XRCID(id)));
                ASSERT_NE(button, nullptr) << id;
                // The label's extent in the button's own font; at least 16 pixels of the button's
                // width must remain beside the text.
                const int text = button->GetTextExtent(button->GetLabelText()).x;
                EXPECT_GE(button->GetSize().x - text, 16) << id << " " << button->GetLabelText();
                const wxRect at = button->GetRect();
                // Buttons are taken left to right in this order, so each must start after the one
                // before it ends.
                EXPECT_GT(at.GetLeft(), left) << id << " overlaps the button before it";
                left = at.GetRight();
            }
            // After the loop left is the last button's right edge, which must lie inside the
            // client width.
            EXPECT_LT(left, login->GetClientSize().x) << "the row leaves the window";
            Shot(*login, "login_" + look);
            login->Destroy();
            Close();
        }
    }
}

TEST_F(SettingsWindowTest, LastPageOutOfRangeOpensTheFirstAndAPageSwitchOutlivesCancel) {
    // Page 7 does not exist, so the window must fall back to the first page.
    g_settings.SetInt(SID_LAST_VISITED_SETTINGS_PAGE, 7);
    Open();
    EXPECT_EQ(m_window->GetCurrentPage(), 0);
    ShowPage(2);
    // Cancel still stores the visited page, while the counters show it caused no apply, logout or
    // quit.
    ClickCancel();
    EXPECT_FALSE(m_window->IsShown());
    EXPECT_EQ(SettingInt(SID_LAST_VISITED_SETTINGS_PAGE), 2);
    EXPECT_EQ(m_applied + m_logouts + m_quits, 0);
    Close();
    // The second Open reads the page stored by the cancelled session.
    Open();
    EXPECT_EQ(m_window->GetCurrentPage(), 2);
}

TEST_F(SettingsWindowTest, SharedComputerDisablesTheLoginFieldsSaveChoicesAndAutoLogin) {
    // Both save flags set, so every login control starts enabled and the shared choice has
    // something to disable.
    g_settings.SetBool(SID_LOGIN_SAVE_USERNAME, true);
    g_settings.SetBool(SID_LOGIN_SAVE_PASSWORD, true);
    Open();
    const char* login_controls[] = {"ID_TEXTCTRL_LOGIN_USERNAME",  "ID_TEXTCTRL_LOGIN_PASSWORD",
                                    "ID_RADIOBUTTON_SAVE_BOTH",    "ID_RADIOBUTTON_SAVE_USERNAME",
                                    "ID_RADIOBUTTON_SAVE_NEITHER", "ID_CHECKBOX_AUTO_LOGIN"};
    for (const char* id : login_controls) EXPECT_TRUE(Enabled(id)) << id;
    SetRadio("ID_RADIOBUTTON_SHARED");
    for (const char* id : login_controls) EXPECT_FALSE(Enabled(id)) << id;
    Shot("full_en_shared");
    SetRadio("ID_RADIOBUTTON_NOT_SHARED");
    // Saving only the username leaves its field on and turns off the password field and auto
    // login.
    SetRadio("ID_RADIOBUTTON_SAVE_USERNAME");
    EXPECT_TRUE(Enabled("ID_TEXTCTRL_LOGIN_USERNAME"));
    EXPECT_FALSE(Enabled("ID_TEXTCTRL_LOGIN_PASSWORD"));
    EXPECT_FALSE(Enabled("ID_CHECKBOX_AUTO_LOGIN"));
    // Saving neither disables the username field too, while the save choices themselves stay
    // available.
    SetRadio("ID_RADIOBUTTON_SAVE_NEITHER");
    EXPECT_FALSE(Enabled("ID_TEXTCTRL_LOGIN_USERNAME"));
    EXPECT_TRUE(Enabled("ID_RADIOBUTTON_SAVE_BOTH"));
}

TEST_F(SettingsWindowTest, PortEndsFollowTheTypedStartAndAutomaticPortsLockTheFields) {
    g_settings.SetBool(SID_AUTO_PORT_ASSIGNMENT, false);
    Open();
    for (const char* id : {"ID_TEXTCTRL_CONTROL_UDP_PORT", "ID_TEXTCTRL_VOICE_UDP_PORT2"})
        EXPECT_TRUE(Enabled(id)) << id;
    // The end is typed first so it sits below the start typed next; the window then raises it to
    // 5000, as FollowingControlEnd gives.
    SetText("ID_TEXTCTRL_CONTROL_UDP_PORT2", "4000");
    SetText("ID_TEXTCTRL_CONTROL_UDP_PORT", "5000");
    EXPECT_EQ(Text("ID_TEXTCTRL_CONTROL_UDP_PORT2"), "5000");
    SetText("ID_TEXTCTRL_VOICE_UDP_PORT2", "7000");
    // Start 7001 over end 7000 moves the end to 7003; start 7010 over that new end then moves it
    // to 7011.
    SetText("ID_TEXTCTRL_VOICE_UDP_PORT", "7001");
    EXPECT_EQ(Text("ID_TEXTCTRL_VOICE_UDP_PORT2"), "7003");
    SetText("ID_TEXTCTRL_VOICE_UDP_PORT", "7010");
    EXPECT_EQ(Text("ID_TEXTCTRL_VOICE_UDP_PORT2"), "7011");
    // Automatic ports lock all four fields, both ends of both ranges.
    SetCheck("ID_CHECKBOX_AUTO_PORTS", true);
    for (const char* id : {"ID_TEXTCTRL_CONTROL_UDP_PORT", "ID_TEXTCTRL_CONTROL_UDP_PORT2",
                           "ID_TEXTCTRL_VOICE_UDP_PORT", "ID_TEXTCTRL_VOICE_UDP_PORT2"})
        EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(SettingsWindowTest, OkIsDisabledDuringACall) {
    GetVoipHandler().SetAccountNumber("1001");
    Open();
    EXPECT_TRUE(Enabled("wxID_OK"));
    // A call id of zero or more means the call started; OK is disabled while it lasts, Cancel
    // stays usable.
    ASSERT_GE(GetVoipHandler().Call("1002"), 0);
    EXPECT_FALSE(Enabled("wxID_OK"));
    EXPECT_TRUE(Enabled("wxID_CANCEL"));
}

TEST_F(SettingsWindowTest, TraceButtonsActAtOnceEvenWhenCancelled) {
    g_settings.SetBool(SID_ENABLE_PCP_TRACE, true);
    // Two log files to keep, so the prune that follows a new trace has a known count to leave.
    g_settings.SetInt(SID_NUMBER_LOGFILES, 2);
    // Three older program traces and one file of the user's own, each holding "old".
    for (const char* name :
         {"GUI1600000001.log", "GUI1600000002.log", "GUI1600000003.log", "notes.log"})
        std::ofstream(g_log_directory + name) << "old";
    Open();
    // Drops the engine writes made while opening, so the checks below see only the button's
    // effects.
    ForgetEngineWrites();
    EXPECT_TRUE(Enabled("ID_BUTTON_START_LOG"));
    EXPECT_FALSE(Enabled("ID_BUTTON_STOP_LOG"));
    Click("ID_BUTTON_START_LOG");
    EXPECT_TRUE(g_trace_log.IsEnabled());
    EXPECT_TRUE(SettingBool(SID_ENABLE_TRACE));
    // Exactly one trace-file-on write with value 1 reaches the engine for the click.
    EXPECT_EQ(EngineWrites(VRX_PARAM_TRACE_FILE_ON), std::vector<int>{1});
    EXPECT_EQ(m_engine->Count("SetConfig " + std::to_string(VRX_PARAM_CAPTURE_FILE)), 1)
        << "the capture box is checked: capture starts with the trace";
    EXPECT_FALSE(Enabled("ID_BUTTON_START_LOG"));
    EXPECT_TRUE(Enabled("ID_BUTTON_STOP_LOG"));
    // The two newest traces stay (the one just opened among them); the
    // user's own file is never ours to prune.
    EXPECT_FALSE(fs::exists(g_log_directory + "GUI1600000001.log"));
    EXPECT_FALSE(fs::exists(g_log_directory + "GUI1600000002.log"));
    EXPECT_TRUE(fs::exists(g_log_directory + "GUI1600000003.log"));
    EXPECT_TRUE(fs::exists(g_log_directory + "notes.log"));
    // Cancel does not undo the button: tracing stays on, and ReopenStore reads the store back to
    // show the setting was written at the click.
    ClickCancel();
    EXPECT_TRUE(g_trace_log.IsEnabled());
    ReopenStore();
    EXPECT_TRUE(SettingBool(SID_ENABLE_TRACE));

    Close();
    // A fresh window opened with tracing on offers Stop, whose effect likewise outlasts Cancel.
    Open();
    ForgetEngineWrites();
    Click("ID_BUTTON_STOP_LOG");
    EXPECT_FALSE(g_trace_log.IsEnabled());
    EXPECT_EQ(EngineWrites(VRX_PARAM_TRACE_FILE_ON), std::vector<int>{0});
    ClickCancel();
    ReopenStore();
    EXPECT_FALSE(SettingBool(SID_ENABLE_TRACE));
}

TEST_F(SettingsWindowTest, RemoveLogFilesAsksAndDeletesOnlyTheProgramsOwnFiles) {
    // The files the remove must treat as the program's own; the other three differ from them in
    // name pattern or extension.
    const char* ours[] = {"GUI1600000001.log", "GUI1600000001ENGINE.log", "CALL1600000001.cap",
                          "257.cap"};
    const char* theirs[] = {"notes.log", "my.cap", "readme.txt"};
    for (const char* name : ours) std::ofstream(g_log_directory + name) << "x";
    for (const char* name : theirs) std::ofstream(g_log_directory + name) << "x";
    Open();
    EXPECT_TRUE(Enabled("ID_BUTTON_REMOVE_LOG"));
    EXPECT_TRUE(Enabled("ID_BUTTON_VIEW_LOG"));
    {
        // The scripted box answers Cancel, so nothing may be deleted, and the question shown must
        // be the remove string.
        ScriptedMessageBoxes boxes({wxID_CANCEL});
        Click("ID_BUTTON_REMOVE_LOG");
        EXPECT_EQ(boxes.shown,
                  std::vector<wxString>{GetStringResource().Get("ID_STR_REMOVE_LOGFILES")});
    }
    for (const char* name : ours) EXPECT_TRUE(fs::exists(g_log_directory + name)) << name;
    {
        // Answering OK deletes the first group only.
        ScriptedMessageBoxes boxes({wxID_OK});
        Click("ID_BUTTON_REMOVE_LOG");
    }
    for (const char* name : ours) EXPECT_FALSE(fs::exists(g_log_directory + name)) << name;
    for (const char* name : theirs) EXPECT_TRUE(fs::exists(g_log_directory + name)) << name;
    // Nothing of ours is left to remove; the folder is still there to view.
    EXPECT_FALSE(Enabled("ID_BUTTON_REMOVE_LOG"));
    EXPECT_TRUE(Enabled("ID_BUTTON_VIEW_LOG"));
    // The remove button tracks the folder's contents as they are now, without reopening the
    // window: a new program log enables it again, and a missing folder disables both buttons.
    std::ofstream(g_log_directory + "GUI1600000002.log") << "x";
    EXPECT_TRUE(Enabled("ID_BUTTON_REMOVE_LOG"));
    fs::remove_all(g_log_directory);
    EXPECT_FALSE(Enabled("ID_BUTTON_REMOVE_LOG"));
    EXPECT_FALSE(Enabled("ID_BUTTON_VIEW_LOG"));
}

// Open log folder: the folder goes to the desktop's opener; with none on the
// computer the user is told so, and the message names the folder.
TEST_F(SettingsWindowTest, OpenLogFolderOpensItOrSaysThatNothingCould) {
    // PATH holds only an empty bin folder in the test home, so no opener can be found on the first
    // click.
    const fs::path bin = fs::path(m_home.path()) / "bin";
    const fs::path opened = fs::path(m_home.path()) / "opened.txt";
    fs::create_directories(bin);
    const std::string old_path = std::getenv("PATH");
    setenv("PATH", bin.c_str(), 1);
    Open();
    {
        ScriptedMessageBoxes boxes;
        Click("ID_BUTTON_VIEW_LOG");
        // Exactly one message, naming the folder and starting with the failure string's text
        // before its first % placeholder.
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_TRUE(boxes.shown[0].Contains(g_log_directory)) << boxes.shown[0];
        EXPECT_TRUE(boxes.shown[0].StartsWith(
            GetStringResource().Get("ID_STR_FOLDER_OPENER_FAILED").BeforeFirst('%')))
            << boxes.shown[0];
    }
    std::ofstream(bin / "xdg-open")
        << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    {
        ScriptedMessageBoxes boxes;
        Click("ID_BUTTON_VIEW_LOG");
        // The opener may run after the click returns, so the test waits up to 2 seconds, 100 times
        // 20 ms, for its file.
        for (int k = 0; k < 100 && !fs::exists(opened); ++k) Pump(std::chrono::milliseconds(20));
        EXPECT_TRUE(boxes.shown.empty());
    }
    // PATH is put back before the result is read.
    setenv("PATH", old_path.c_str(), 1);
    std::ifstream in(opened);
    const std::string target{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(fs::path(target), fs::path(g_log_directory));
}

// A kind of device the computer has none of: its list says so instead of
// staying empty, and OK keeps the device stored for it; the other list
// offers its devices as ever.
TEST_F(SettingsWindowTest, SoundListWithoutDevicesSaysSoAndKeepsTheStoredChoice) {
    // The environment adds only playback devices, so an empty recording list holds only on a
    // machine without a recording device of its own.
    if (GetRecordDeviceCount() > 0) GTEST_SKIP() << "this machine has a recording device";
    // At least spspeaker and spheadset, from the environment.
    ASSERT_GE(GetPlaybackDeviceCount(), 2);
    for (const bool minimal : {false, true}) {
        g_settings.SetString(SID_SIP_PROXY, "127.0.0.1", false);
        // USB Mic is not on the machine, while spspeaker is one of the environment's devices.
        g_settings.SetString(SID_RECORD_DEV, "USB Mic", false);
        g_settings.SetString(SID_PLAYBACK_DEV, "spspeaker", false);
        Open(minimal);
        // The full style's device lists are on page 1.
        if (!minimal) ShowPage(1);
        // The minimal style shows the lists of its options panel.
        wxWindow* root = minimal ? m_window->FindWindow(XRCID("ID_PANEL_OPTIONS")) : m_window;
        ASSERT_NE(root, nullptr);
        auto* mic = dynamic_cast<wxChoice*>(root->FindWindow(XRCID("ID_CHOICE_MIC")));
        auto* speaker = dynamic_cast<wxChoice*>(root->FindWindow(XRCID("ID_CHOICE_SPK")));
        ASSERT_TRUE(mic && speaker);
        // The recording list holds a single entry, the no-device text, and shows it as selected.
        EXPECT_EQ(mic->GetCount(), 1u);
        EXPECT_EQ(mic->GetStringSelection(),
                  GetStringResource().Get("ID_STR_NO_SOUND_DEVICE_LISTED"));
        EXPECT_EQ(speaker->GetStringSelection(), "spspeaker");
        EXPECT_NE(speaker->FindString("spheadset"), wxNOT_FOUND);
        // Only the speaker changes, so OK must store spheadset while the microphone keeps its
        // stored name instead of the no-device text.
        speaker->SetStringSelection("spheadset");
        {
            ScriptedMessageBoxes boxes;
            ClickOk();
            EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0];
        }
        Close();
        // Reopening the store reads back what OK wrote, for each style in turn.
        ReopenStore();
        EXPECT_EQ(SettingText(SID_RECORD_DEV), "USB Mic");
        EXPECT_EQ(SettingText(SID_PLAYBACK_DEV), "spheadset");
    }
}
