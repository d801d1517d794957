#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>
// The generic message window needs the base of every message box first.
#include <wx/generic/msgdlgg.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "alsa_file_device.h"
#include "brand/global_settings.h"
#include "calls/call_control.h"
#include "calls/main_window_calls.h"
#include "core/account_page_file.h"
#include "core/country_codes.h"
#include "core/gui_signals.h"
#include "core/service_sources.h"
#include "core/settings_access.h"
#include "core/string_resource.h"
#include "core/voip_handler.h"
#include "fake_engine/fake_engine.h"
#include "fake_mixer_backend.h"
#include "gui_env.h"
#include "program_home.h"
#include "records/cdr_list_handler.h"
#include "settings/setting_schema.h"
#include "settings/settings_config.h"
#include "settings/settings_store.h"
#include "sliders/bitmap_volume_slider.h"
#include "sound/sound_devices.h"
#include "temp_home.h"
#include "windows/login_frame.h"
#include "windows/main_frame.h"
#include "windows/modeless_notice.h"
#include "windows/window_placement.h"
#include "wx_printers.h"
#include "xrc/handlers.h"

namespace {

// The sound devices of every test here: two ALSA file devices, set up before
// the first test opens the sound library.
const AlsaFileDevice g_sound_devices;

using Brand = std::vector<std::pair<std::string, std::string>>;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Pump(std::chrono::milliseconds(10));
        wxTheApp->ProcessIdle();
    }
    return true;
}

// The program's own main window, built from the shipped skin and the shipped
// brand file with some values changed, over the recording engine stand-in
// and a mixer held in memory. Build() makes it; the test may build it again.
class MainFrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_program.Open());
        m_mixer = &FakeMixerBackend::Install();
        for (int mixer = 0; mixer < 3; ++mixer) {
            m_mixer->Add(mixer, spMixerLine::kPlaybackMaster, spMixerControlType::kVolume, {});
            m_mixer->Add(mixer, spMixerLine::kMicrophone, spMixerControlType::kVolume, {});
        }
        m_engine = LoadedFakeEngine(FAKE_ENGINE_PATH);
        ASSERT_NE(m_engine, nullptr);
        m_engine->Reset();
        InstallHandlersOnce();
    }
    void TearDown() override {
        Unbuild();
        SetMixerBackend(nullptr);
    }

    // The shipped brand file with these values; the minimal style with its
    // own skin when DIALER_TYPE says so and no other skin is named.
    void Build(Brand values = {}) {
        Unbuild();
        std::string brand = ReadText("Settings.xrc");
        const auto named = [&values](const char* key, const char* value) {
            return std::any_of(values.begin(), values.end(), [&](const auto& entry) {
                return entry.first == key && (value == nullptr || entry.second == value);
            });
        };
        if (named("DIALER_TYPE", "minimal") && !named("GUI_RESOURCE_FILENAME", nullptr))
            values.emplace_back("GUI_RESOURCE_FILENAME", "skin_minimal.xrc");
        for (const auto& [key, value] : values) {
            const std::string start = "name=\"" + key + "\">";
            const auto at = brand.find(start);
            ASSERT_NE(at, std::string::npos) << key;
            const auto from = at + start.size();
            brand.replace(from, brand.find('<', from) - from, value);
        }
        const std::string brand_file = m_program.home().path() + "/Settings.xrc";
        std::ofstream(brand_file) << brand;
        ASSERT_TRUE(GetGlobalSettings()->Load(brand_file));
        ASSERT_TRUE(GetStringResource().Load("strings.xrc"));
        UseFakeEngineAdapter();
        InstallProgramCoreSources();
        m_layout = GetGlobalSettings()->Get("GUI_RESOURCE_FILENAME");
        ASSERT_TRUE(wxXmlResource::Get()->Load(m_layout));
        m_frame = spMainFrame::Create();
        ASSERT_NE(m_frame, nullptr);
        GetGlobalSettings()->m_main_frame = m_frame;
        m_frame->GetMainWindowCalls()->Calls().SetHooksForTest(
            [](const wxString&, const wxString&, long) { return wxOK; });
        GetCDRListHandler().ConnectSignals(m_frame);
        m_frame->Start();
        Pump(std::chrono::milliseconds(100));
    }
    void Unbuild() {
        if (m_frame == nullptr) return;
        m_frame->Destroy();
        if (spLoginFrame* login = m_frame->GetLoginFrame()) login->Destroy();
        m_frame = nullptr;
        Pump(std::chrono::milliseconds(20));
        wxTheApp->ProcessIdle();
        wxXmlResource::Get()->Unload(m_layout);
        ReleaseProgramServices();
    }

    void Menu(const char* id) {
        wxCommandEvent event(wxEVT_MENU, XRCID(id));
        event.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(event);
        Pump();
    }
    template <typename T>
    T* Find(wxWindow* root, const char* id) const {
        return dynamic_cast<T*>(root->FindWindow(XRCID(id)));
    }

    ProgramHome m_program;
    FakeEngine* m_engine = nullptr;
    FakeMixerBackend* m_mixer = nullptr;
    wxString m_layout;
    spMainFrame* m_frame = nullptr;
};

// A picture of the window as the X server shows it, for the artefacts.
void Picture(wxWindow& window, const wxString& name) {
    window.Update();
    Pump(std::chrono::milliseconds(150));
    const wxRect at = window.GetScreenRect();
    std::filesystem::create_directories(ARTEFACT_DIR);
    const wxString command = wxString::Format("import -window root -crop %dx%d+%d+%d '%s/%s.png'",
                                              at.width, at.height, at.x, at.y, ARTEFACT_DIR, name);
    EXPECT_EQ(std::system(command.utf8_str()), 0) << command;
}

constexpr char kStoredNumber[] = "+44 2071234567|+44|2071234567";

}  // namespace

// The recent numbers go from the drop-down and from the settings store, by
// the Calls menu item and when another account logs in from the login menu,
// in both styles; the number being typed stays for the menu item.
TEST_F(MainFrameTest, RecentNumbersAreClearedByTheMenuAndForTheNextAccount) {
    for (const char* style : {"full", "minimal"}) {
        for (const char* menu : {"ID_MENUITEM_CLEAR_HISTORY", "ID_MENUITEM_LOGIN"}) {
            SCOPED_TRACE(std::string(style) + " " + menu);
            g_settings.SetBool(SID_SAVE_CALL_HISTORY, true);
            g_settings.SetString(SID_RECENT_NUMBER_FIRST, kStoredNumber, false);
            g_settings.SetString(SID_RECENT_NUMBER_FIRST + 1, "+1 5551234|+1|5551234", false);
            Build({{"DIALER_TYPE", style}});
            auto* box = Find<wxComboBox>(m_frame, "ID_COMBOBOX_INPUT_BOX");
            ASSERT_NE(box, nullptr);
            ASSERT_EQ(box->GetCount(), 2u);
            box->SetValue("555");

            Menu(menu);
            EXPECT_EQ(box->GetCount(), 0u);
            EXPECT_EQ(SettingText(SID_RECENT_NUMBER_FIRST), "");
            EXPECT_EQ(SettingText(SID_RECENT_NUMBER_FIRST + 1), "");
            if (std::string(menu) == "ID_MENUITEM_CLEAR_HISTORY") {
                EXPECT_EQ(box->GetValue(), "555");
            }
        }
    }
}

// The speaker and microphone sliders of the main window go with the sound
// devices chosen at start and in the settings: the mixer of the card a
// device sits on. -1, and the test's devices, which are ALSA plug-ins and no
// card, take the default device's mixer, and the first mixer when there is
// no default. A device's place in the list is no card number.
TEST_F(MainFrameTest, VolumeSlidersFollowTheChosenSoundDevices) {
    m_mixer->SetDefaultMixerId(2);
    Build();
    auto* speaker = Find<spBitmapVolumeSlider>(m_frame, "ID_MAIN_WINDOW_SLIDER_SPK");
    auto* microphone = Find<spBitmapVolumeSlider>(m_frame, "ID_MAIN_WINDOW_SLIDER_MIC");
    ASSERT_NE(speaker, nullptr);
    ASSERT_NE(microphone, nullptr);
    const int sploop = FindPlaybackDevice("sploop");
    const int sptest = FindRecordDevice("sptest");
    ASSERT_EQ(sploop, 1);
    ASSERT_EQ(sptest, 0);
    const struct {
        int playback;
        int recording;
        int default_mixer;
        int speaker_mixer;
        int microphone_mixer;
    } cases[] = {{sploop, sptest, 2, 2, 2},
                 {-1, sptest, 1, 1, 1},
                 {-1, -1, -1, 0, 0},
                 {sploop, sptest, -1, 0, 0}};
    // At start (neither device stored): the default's mixer.
    EXPECT_EQ(speaker->GetMixerControl().GetDevice(), 2);
    EXPECT_EQ(microphone->GetMixerControl().GetDevice(), 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.playback << " " << c.recording);
        m_mixer->SetDefaultMixerId(c.default_mixer);
        GetGuiSignals().m_sig_sound_devices(c.playback, c.recording);
        EXPECT_EQ(speaker->GetMixerControl().GetDevice(), c.speaker_mixer);
        EXPECT_EQ(microphone->GetMixerControl().GetDevice(), c.microphone_mixer);
        EXPECT_TRUE(speaker->IsEnabled());
    }
}

// The saved account page holds the last account's figures: a new start of
// the main window takes it away.
TEST_F(MainFrameTest, StartDeletesTheSavedAccountPage) {
    Build();
    const wxString page = SavedAccountPagePath();
    std::ofstream(page.utf8_string()) << "<html>the last account</html>";
    ASSERT_TRUE(wxFileExists(page));
    Build();
    EXPECT_FALSE(wxFileExists(page));
}

// When the engine had to take automatic ports at start, the user is told in
// a notice over the main window that holds nothing up: not modal, captioned
// with the product's name, centred on the screen; its button closes it.
TEST_F(MainFrameTest, PortFallbackNoticeIsModelessOverTheMainWindow) {
    Build();
    ShowEngineNoticesOverMainWindow();
    m_engine->init_results = {VRX_FAILED_TO_ALLOCATE_PORT_IN_RANGE, 0};
    ASSERT_TRUE(GetVoipHandler().Init());
    wxWeakRef<wxGenericMessageDialog> notice;
    ASSERT_TRUE(PumpUntil([&] {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxGenericMessageDialog*>(window)) notice = dialog;
        return notice && notice->IsShown();
    }));
    EXPECT_FALSE(notice->IsModal());
    EXPECT_EQ(notice->GetParent(), m_frame);
    EXPECT_EQ(notice->GetTitle(), "Varnistrale");
    EXPECT_EQ(notice->GetMessage(), GetStringResource().Get("ID_STR_FAILED_TO_ALLOCATE_UDP_PORTS"));
    const wxRect screen = wxDisplay(notice.get()).GetGeometry();
    const wxPoint centre = notice->GetScreenRect().GetPosition() + notice->GetSize() / 2;
    EXPECT_NEAR(centre.x, screen.x + screen.width / 2, 2);
    EXPECT_NEAR(centre.y, screen.y + screen.height / 2, 2);
    EXPECT_TRUE(m_frame->IsEnabled());

    wxWindow* ok = notice->FindWindow(wxID_OK);
    ASSERT_NE(ok, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    click.SetEventObject(ok);
    ok->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(PumpUntil([&] { return !notice; }));
}

// Enter on a check box of the login window logs in, as it does in the
// fields, and leaves the box as it was.
TEST_F(MainFrameTest, EnterOnALoginCheckBoxLogsInAndKeepsItsTick) {
    for (const char* id : {"ID_CHECKBOX_LOGIN_SAVE_USERNAME_PASSWORD", "ID_CHECKBOX_AUTO_LOGIN"}) {
        SCOPED_TRACE(id);
        g_settings.SetBool(SID_LOGIN_SAVE_USERNAME, true);
        g_settings.SetBool(SID_LOGIN_SAVE_PASSWORD, true);
        Build();
        spLoginFrame* login = m_frame->GetLoginFrame();
        ASSERT_NE(login, nullptr);
        ASSERT_TRUE(login->IsShown());
        Find<wxTextCtrl>(login, "ID_TEXTCTRL_LOGIN_USERNAME")->ChangeValue("1001");
        Find<wxTextCtrl>(login, "ID_TEXTCTRL_LOGIN_PASSWORD")->ChangeValue("1234");
        auto* box = Find<wxCheckBox>(login, id);
        ASSERT_NE(box, nullptr);
        box->SetValue(true);
        Pump();
        box->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == box; }));

        wxUIActionSimulator().Char(WXK_RETURN);
        EXPECT_TRUE(PumpUntil([&] { return m_engine->Count("QueryAccountBalance") == 1; }));
        EXPECT_TRUE(login->IsLoggingIn());
        EXPECT_TRUE(box->GetValue());
        EXPECT_EQ(GetVoipHandler().GetAccountNumber(), "1001");
        m_engine->Reset();
    }
}

// A saved place whose x or y alone is -1 puts the window there; both at -1
// centre it.
TEST_F(MainFrameTest, PlacementTakesACoordinateOfMinusOneAsItStands) {
    Build();
    const wxSize size = m_frame->GetSize();
    const wxRect screen = wxDisplay(m_frame).GetGeometry();
    const struct {
        long x;
        long y;
        wxPoint at;
    } cases[] = {
        {-1, 120, wxPoint(-1, 120)},
        {150, -1, wxPoint(150, -1)},
        {150, 120, wxPoint(150, 120)},
        {-1, -1, wxPoint((screen.width - size.x) / 2, (screen.height - size.y) / 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        m_frame->Move(40, 40);
        const wxRect rect = RestoreWindowPlacement(*m_frame, c.x, c.y);
        EXPECT_EQ(rect.GetPosition(), c.at);
        EXPECT_EQ(rect.GetSize(), size);
    }
}

// Every call's card shows its "Started" label beside the time, where the
// first call's card had it: the label shown at the answer takes its room.
TEST_F(MainFrameTest, EveryCallsCardShowsTheStartedLabelWhereTheFirstDid) {
    Build();
    ASSERT_TRUE(GetVoipHandler().Init());
    GetVoipHandler().SetAccountNumber("1001");
    spCallControl& calls = m_frame->GetMainWindowCalls()->Calls();
    auto* box = Find<wxComboBox>(m_frame, "ID_COMBOBOX_INPUT_BOX");
    wxWindow* label = Find<wxWindow>(m_frame, "ID_STATIC_CALL_STARTED_LABEL");
    wxWindow* time = Find<wxWindow>(m_frame, "ID_STATIC_CALL_STARTED");
    ASSERT_TRUE(box && label && time);
    // The engine's report of the call, as it comes: through the adapter.
    const auto report = [this](int id, int status) {
        m_engine->queued.push_back([=](VrxCallListener& listener) {
            listener.OnCallStatus(listener.context, id, status, 200, "", 0, nullptr, nullptr);
        });
        m_engine->notify();
    };
    std::vector<wxRect> label_at;
    std::vector<wxRect> time_at;
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        box->SetValue("2071234567");
        calls.OnCallButton();
        const int id = calls.GetCallId();
        ASSERT_NE(id, -1);
        report(id, VRX_CALL_STAT_CONNECTED);
        ASSERT_TRUE(PumpUntil([&] { return !time->GetLabel().empty(); }));
        Pump();
        EXPECT_TRUE(label->IsShown());
        label_at.push_back(label->GetRect());
        time_at.push_back(time->GetRect());
        EXPECT_FALSE(label_at.back().Intersects(time_at.back()));
        Picture(*m_frame, wxString::Format("call_card_%d", call + 1));
        calls.OnCallButton();
        report(id, VRX_CALL_STAT_ENDED);
        ASSERT_TRUE(PumpUntil([&] { return calls.GetCallId() == -1; }));
    }
    for (int call = 1; call < 3; ++call) {
        EXPECT_EQ(label_at[call], label_at[0]) << call;
        EXPECT_EQ(time_at[call], time_at[0]) << call;
    }
}

// The minimal style without keypad dials what is typed into its plain
// number field, which stands in the drop-down's place without the pad.
TEST_F(MainFrameTest, MinimalStyleWithoutKeypadDialsTheTypedNumber) {
    Build({{"DIALER_TYPE", "minimal"}, {"KEYPAD", "false"}});
    GetVoipHandler().SetAccountNumber("1001");
    std::vector<wxString> told;
    spCallControl& calls = m_frame->GetMainWindowCalls()->Calls();
    calls.SetHooksForTest([&told](const wxString& message, const wxString&, long) {
        told.push_back(message);
        return wxOK;
    });
    auto* field = Find<wxTextCtrl>(m_frame, "ID_TEXTCTRL_INPUT_BOX");
    ASSERT_NE(field, nullptr) << "no number field in the layout";
    EXPECT_TRUE(field->IsShown());
    for (const char* id : {"ID_COMBOBOX_INPUT_BOX", "ID_BITMAPBUTTON_1", "ID_BITMAPBUTTON_POUND"})
        EXPECT_FALSE(Find<wxWindow>(m_frame, id)->IsShown()) << id;
    field->ChangeValue("2071234567");
    calls.OnCallButton();
    EXPECT_TRUE(told.empty()) << told.front();
    ASSERT_NE(calls.GetCallId(), -1);
    EXPECT_NE(m_engine->destination.find("2071234567"), std::string::npos) << m_engine->destination;

    // The keypad's minimal style keeps the drop-down and no text field shows.
    Build({{"DIALER_TYPE", "minimal"}, {"KEYPAD", "true"}});
    EXPECT_TRUE(Find<wxWindow>(m_frame, "ID_COMBOBOX_INPUT_BOX")->IsShown());
    EXPECT_FALSE(Find<wxWindow>(m_frame, "ID_TEXTCTRL_INPUT_BOX")->IsShown());
}

// A brand whose style is minimal over the full layout (the window builds
// what it is given): the PIN is kept only when the box on screen says so.
TEST_F(MainFrameTest, LoginSavesWhatTheShownSaveControlSays) {
    g_settings.SetBool(SID_LOGIN_SAVE_USERNAME, true);
    g_settings.SetBool(SID_LOGIN_SAVE_PASSWORD, true);
    Build({{"DIALER_TYPE", "minimal"}, {"GUI_RESOURCE_FILENAME", "skin.xrc"}});
    spLoginFrame* login = m_frame->GetLoginFrame();
    ASSERT_NE(login, nullptr);
    auto* box = Find<wxCheckBox>(login, "ID_CHECKBOX_LOGIN_SAVE_USERNAME_PASSWORD");
    ASSERT_NE(box, nullptr);
    ASSERT_FALSE(box->GetValue());
    Find<wxTextCtrl>(login, "ID_TEXTCTRL_LOGIN_USERNAME")->ChangeValue("1001");
    Find<wxTextCtrl>(login, "ID_TEXTCTRL_LOGIN_PASSWORD")->ChangeValue("1234");
    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    login->ProcessWindowEvent(click);
    EXPECT_EQ(m_engine->Count("QueryAccountBalance"), 1);
    EXPECT_FALSE(SettingBool(SID_LOGIN_SAVE_PASSWORD));
    EXPECT_EQ(SettingText(SID_LOGIN_PASSWORD), "");
}

// The auto-login box follows the save choice of the login window as the
// user clicks it, in both styles: unticked and greyed while nothing is to be
// remembered, with the stored choice again once saving is chosen. With
// nothing remembered at start it shows unticked as well.
TEST_F(MainFrameTest, AutoLoginBoxFollowsTheSaveChoiceAtOnce) {
    const struct {
        const char* style;
        const char* save;
        const char* not_save;  // the save box itself in the full style
    } cases[] = {
        {"full", "ID_CHECKBOX_LOGIN_SAVE_USERNAME_PASSWORD",
         "ID_CHECKBOX_LOGIN_SAVE_USERNAME_PASSWORD"},
        {"minimal", "ID_RADIOBUTTON_SAVE_LOGIN", "ID_RADIOBUTTON_NOT_SAVE_LOGIN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        g_settings.SetBool(SID_AUTO_LOGIN, true);
        g_settings.SetBool(SID_LOGIN_SAVE_USERNAME, false);
        g_settings.SetBool(SID_LOGIN_SAVE_PASSWORD, false);
        Build({{"DIALER_TYPE", c.style}});
        spLoginFrame* login = m_frame->GetLoginFrame();
        ASSERT_NE(login, nullptr);
        auto* auto_login = Find<wxCheckBox>(login, "ID_CHECKBOX_AUTO_LOGIN");
        wxWindow* save = Find<wxWindow>(login, c.save);
        wxWindow* not_save = Find<wxWindow>(login, c.not_save);
        ASSERT_TRUE(auto_login && save && not_save);
        const auto shows = [&](bool ticked_and_enabled) {
            return PumpUntil([&] {
                return auto_login->GetValue() == ticked_and_enabled &&
                       auto_login->IsEnabled() == ticked_and_enabled;
            });
        };
        const auto click = [](wxWindow* control) {
            wxUIActionSimulator sim;
            sim.MouseMove(control->GetScreenPosition() + wxPoint(8, control->GetSize().y / 2));
            sim.MouseClick();
        };
        EXPECT_TRUE(shows(false)) << "nothing remembered";
        click(save);
        EXPECT_TRUE(shows(true)) << "remember chosen";
        click(not_save);
        EXPECT_TRUE(shows(false)) << "remember no longer chosen";
        EXPECT_TRUE(SettingBool(SID_AUTO_LOGIN)) << "the stored choice stays until a login";
        click(save);
        EXPECT_TRUE(shows(true)) << "remember chosen again";
    }
}

// On a computer that other people use, a dialled number goes into the
// drop-down for the account that dialled it, never into the settings, and
// the logout empties the drop-down, or the plain number field of the style
// without it, for the next user. A computer of one user keeps both.
TEST_F(MainFrameTest, SharedComputerKeepsDialledNumbersOnlyUntilTheLogout) {
    const struct {
        const char* style;
        const char* keypad;
        bool shared;
    } cases[] = {{"full", "true", true},
                 {"full", "true", false},
                 {"minimal", "true", true},
                 {"minimal", "false", true},
                 {"minimal", "false", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.style << " keypad " << c.keypad << " shared " << c.shared);
        g_settings.SetBool(SID_SAVE_CALL_HISTORY, true);
        g_settings.SetBool(SID_COMPUTER_SHARED, c.shared);
        g_settings.SetString(SID_RECENT_NUMBER_FIRST, wxString(), false);
        Build({{"DIALER_TYPE", c.style}, {"KEYPAD", c.keypad}});
        ASSERT_TRUE(GetVoipHandler().Init());
        GetVoipHandler().SetAccountNumber("1001");
        const bool plain = std::string(c.keypad) == "false";
        auto* box = Find<wxComboBox>(m_frame, "ID_COMBOBOX_INPUT_BOX");
        auto* field = Find<wxTextCtrl>(m_frame, "ID_TEXTCTRL_INPUT_BOX");
        ASSERT_TRUE(plain ? field != nullptr : box != nullptr);
        if (plain)
            field->ChangeValue("5551234");
        else
            box->SetValue("5551234");
        spCallControl& calls = m_frame->GetMainWindowCalls()->Calls();
        calls.OnCallButton();
        const int id = calls.GetCallId();
        ASSERT_NE(id, -1);
        m_engine->queued.push_back([=](VrxCallListener& listener) {
            listener.OnCallStatus(listener.context, id, VRX_CALL_STAT_ENDED, 503, "", 0, nullptr,
                                  nullptr);
        });
        m_engine->notify();
        ASSERT_TRUE(PumpUntil([&] { return calls.GetCallId() == -1; }));
        const auto number_shown = [&] {
            return plain ? field->GetValue() == "5551234" : box->GetCount() == 1u;
        };
        EXPECT_TRUE(number_shown());
        if (!plain) {
            EXPECT_EQ(SettingText(SID_RECENT_NUMBER_FIRST).Contains("5551234"), !c.shared)
                << SettingText(SID_RECENT_NUMBER_FIRST);
        }

        GetGuiSignals().m_sig_logout();
        Pump();
        EXPECT_EQ(number_shown(), !c.shared);
        if (!plain) {
            EXPECT_EQ(SettingText(SID_RECENT_NUMBER_FIRST).Contains("5551234"), !c.shared);
        }
    }
}
