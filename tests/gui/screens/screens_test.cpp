#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/filefn.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "brand/global_settings.h"
#include "buttons/bitmap_button.h"
#include "calls/call_control.h"
#include "calls/main_window_calls.h"
#include "core/country_codes.h"
#include "core/gui_signals.h"
#include "core/service_sources.h"
#include "core/string_resource.h"
#include "core/text_format.h"
#include "core/voip_handler.h"
#include "fake_engine/fake_engine.h"
#include "gui_env.h"
#include "history/history_rows.h"
#include "notices/message_box.h"
#include "program_home.h"
#include "records/cdr_list_handler.h"
#include "screen_checks.h"
#include "settings/setting_schema.h"
#include "settings/settings_config.h"
#include "settings/settings_store.h"
#include "startup/catalogues.h"
#include "temp_home.h"
#include "windows/login_frame.h"
#include "windows/main_frame.h"
#include "xrc/handlers.h"

namespace {

FakeEngine* FakeState() {
    return LoadedFakeEngine(FAKE_ENGINE_PATH);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Look {
    const char* style;     // the brand's DIALER_TYPE
    const char* language;  // the catalogues' code
};

// What a screen shows of the service's "United Kingdom" and of the date
// "Sat, 13 Dec 2025 14:32:00 GMT" (the tests run on UTC) in each language.
struct LanguageTexts {
    const char* language;
    const char* country;
    const char* day_and_clock;
    const char* clock_pattern;  // a time of day on the call card
    const char* recent_call;    // how the number box lists the call
};
const LanguageTexts kLanguageTexts[] = {
    {"en", "United Kingdom", "13 Dec 2:32 PM", "^[1-9][0-2]?:[0-5][0-9] [AP]M$",
     " 13 Dec 2025 14:30 GMT | 01:05 | United Kingdom "},
    {"es", "Reino Unido", "13 dic 14:32", "^[0-2][0-9]:[0-5][0-9]$",
     " 13 dic 2025 14:30 GMT | 01:05 | Reino Unido "},
};

const LanguageTexts& TextsOf(const Look& look) {
    for (const LanguageTexts& texts : kLanguageTexts)
        if (std::string(texts.language) == look.language) return texts;
    return kLanguageTexts[0];
}

std::string LookName(const Look& look) {
    return std::string(look.style) + "_" + look.language;
}

// Notes the next message box the program shows and lets it show.
class DialogSeen : public wxModalDialogHook {
  public:
    DialogSeen() { Register(); }
    ~DialogSeen() override { Unregister(); }
    wxMessageDialog* dialog = nullptr;

  protected:
    int Enter(wxDialog* shown) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(shown)) dialog = box;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

// The shipped skin, strings and brand file (in the chosen style), the
// catalogues of the chosen language, and the program's own main window over
// the recording engine stand-in.
class ScreensTest : public ::testing::TestWithParam<Look> {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        ASSERT_TRUE(m_program.Open());
        UseCatalogues(GetParam().language, "locale");
        g_settings.SetString(SID_LANGUAGE, GetParam().language, true);
        // The number box lists recent calls with their date and place.
        g_settings.SetBool(SID_SHOW_CALL_LENGTH, true);
        std::string brand = ReadText("Settings.xrc");
        if (std::string(GetParam().style) == "minimal")
            for (auto [from, to] : {std::pair<std::string, std::string>{">full<", ">minimal<"},
                                    {">skin.xrc<", ">skin_minimal.xrc<"}})
                brand.replace(brand.find(from), from.size(), to);
        const std::string brand_file = m_program.home().path() + "/Settings.xrc";
        std::ofstream(brand_file) << brand;
        ASSERT_TRUE(GetGlobalSettings()->Load(brand_file));
        // As start-up does: the program's folder holds the shipped files.
        GetGlobalSettings()->m_program_directory = RESOURCES_DIR;
        ASSERT_TRUE(GetStringResource().Load("strings.xrc"));
        LabelMessageBoxButtons();
        m_engine = FakeState();
        ASSERT_NE(m_engine, nullptr);
        m_engine->Reset();
        UseFakeEngineAdapter();
        InstallProgramCoreSources();
        InstallHandlersOnce();
        m_layout = GetGlobalSettings()->Get("GUI_RESOURCE_FILENAME");
        ASSERT_TRUE(wxXmlResource::Get()->Load(m_layout));
        m_frame = spMainFrame::Create();
        ASSERT_NE(m_frame, nullptr);
        m_frame->GetMainWindowCalls()->Calls().SetHooksForTest(
            [](const wxString&, const wxString&, long) { return wxOK; });
        GetCDRListHandler().ConnectSignals(m_frame);
        m_frame->Start();
        Pump(std::chrono::milliseconds(200));
    }
    void TearDown() override {
        if (m_frame) m_frame->Destroy();
        Pump(std::chrono::milliseconds(20));
        wxXmlResource::Get()->Unload(m_layout);
    }

    // Checks the window as it shows now and keeps its picture.
    void Check(wxWindow& top, const std::string& screen) {
        top.Raise();
        top.Refresh();
        top.Update();
        Pump(std::chrono::milliseconds(300));
        const std::string name = LookName(GetParam()) + "_" + screen;
        std::filesystem::create_directories(ARTEFACT_DIR);
        const wxImage picture = Picture(top, wxString(ARTEFACT_DIR) + "/screen_" + name + ".png");
        ASSERT_TRUE(picture.IsOk()) << name;
        for (const std::string& line : ClippedLabels(top)) ADD_FAILURE() << name << ": " << line;
        for (const std::string& line : FaintTexts(top, picture))
            ADD_FAILURE() << name << ": " << line;
        for (const std::string& line : ButtonsAtTheBottomEdge(top))
            ADD_FAILURE() << name << ": " << line;
        for (const std::string& line : ControlsAtTheSideEdges(top))
            ADD_FAILURE() << name << ": " << line;
        for (const std::string& line : CrowdedButtons(top)) ADD_FAILURE() << name << ": " << line;
        const std::string strip = StripUnderTheWindow(top);
        EXPECT_TRUE(strip.empty()) << name << ": " << strip;
    }

    // Shows a modal screen through the hub, lets look see it, and closes it.
    static void WhileModal(const std::string& screen, const std::function<void()>& show,
                           const std::function<void(wxDialog&)>& look) {
        bool seen = false;
        wxTheApp->CallAfter([&] {
            for (wxWindow* window : wxTopLevelWindows) {
                auto* dialog = dynamic_cast<wxDialog*>(window);
                if (dialog == nullptr || !dialog->IsModal()) continue;
                seen = true;
                look(*dialog);
                dialog->EndModal(wxID_CANCEL);
            }
        });
        show();
        EXPECT_TRUE(seen) << screen;
    }

    // Shows a modal screen through the hub, checks it (and lets inspect
    // look at it), and closes it.
    void CheckModal(const std::string& screen, const std::function<void()>& show,
                    const std::function<void(wxWindow&)>& inspect = {}) {
        WhileModal(screen, show, [&](wxDialog& dialog) {
            Check(dialog, screen);
            if (inspect) inspect(dialog);
        });
    }

    wxString Text(const char* id) const {
        wxWindow* window = Find(id);
        return window != nullptr ? window->GetLabel() : wxString("(none)");
    }

    // An empty call card shows nothing, not even its dividers.
    void ExpectEmptyCard(const char* when) const {
        for (const char* id : {"ID_STATIC_DIVIDER_ONE", "ID_STATIC_DIVIDER_TWO"})
            if (wxWindow* divider = Find(id)) {
                EXPECT_FALSE(divider->IsShownOnScreen()) << when << ": " << id;
            }
    }

    // Shows a message box of the program through show, checks the labels
    // of its buttons (the toolkit's own, as the user sees them), keeps its
    // picture, and answers it.
    void CheckMessageBox(const std::string& screen, const std::function<void()>& show,
                         const std::vector<std::pair<int, const char*>>& buttons, int answer) {
        DialogSeen seen;
        wxTheApp->CallAfter([&] {
            Pump(std::chrono::milliseconds(300));
            ASSERT_NE(seen.dialog, nullptr) << screen;
            auto* box = GTK_DIALOG(seen.dialog->GetHandle());
            for (const auto& [response, label_id] : buttons) {
                GtkWidget* button = gtk_dialog_get_widget_for_response(box, response);
                ASSERT_NE(button, nullptr) << screen << " " << label_id;
                wxString label = wxString::FromUTF8(gtk_button_get_label(GTK_BUTTON(button)));
                label.Replace("_", "");
                wxString wanted = GetStringResource().Get(label_id);
                wanted.Replace("&", "");
                EXPECT_EQ(label, wanted) << screen;
            }
            GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(box));
            int x = 0;
            int y = 0;
            gdk_window_get_origin(window, &x, &y);
            const wxRect rect(x, y, gdk_window_get_width(window), gdk_window_get_height(window));
            const std::string name = LookName(GetParam()) + "_" + screen;
            const wxString file = wxString(ARTEFACT_DIR) + "/screen_" + name + ".png";
            std::system(wxString::Format("import -window root -crop %dx%d+%d+%d +repage '%s'",
                                         rect.width, rect.height, rect.x, rect.y, file)
                            .utf8_str());
            gtk_dialog_response(box, answer);
        });
        show();
        EXPECT_NE(seen.dialog, nullptr) << screen;
    }

    wxWindow* Find(const char* id) const { return m_frame->FindWindow(XRCID(id)); }

    void Dial(const char* number) {
        auto* input = dynamic_cast<wxComboBox*>(Find("ID_COMBOBOX_INPUT_BOX"));
        ASSERT_NE(input, nullptr);
        input->SetValue(number);
        m_frame->GetMainWindowCalls()->Selector().SetCodeText("44");
        auto* dial = dynamic_cast<spBitmapButton*>(Find("ID_BITMAPBUTTON_DIAL"));
        ASSERT_NE(dial, nullptr);
        dial->SendClick();
        Pump();
    }

    void Status(int status, int sip_code) {
        spCallControl& calls = m_frame->GetMainWindowCalls()->Calls();
        calls.OnCallStatus(calls.GetCallId(), status, sip_code, "", 0, "", "");
        Pump();
    }

    ProgramHome m_program;
    FakeEngine* m_engine = nullptr;
    wxString m_layout;
    spMainFrame* m_frame = nullptr;
};

}  // namespace

// Each screen a user meets, from the login to the end of a call and the
// screens of the menus: every label fits the room it was given and every
// drawn text can be read, in the language of the look.
TEST_P(ScreensTest, EveryScreenFitsItsTextsAndTheyCanBeRead) {
    const LanguageTexts& language = TextsOf(GetParam());
    const wxString app_name = GetGlobalSettings()->Get("APP_NAME");
    spLoginFrame* login = m_frame->GetLoginFrame();
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(login->IsShown());
    Check(*login, "login");

    for (const auto& [id, text] : {std::pair{"ID_TEXTCTRL_LOGIN_USERNAME", "1001"},
                                   std::pair{"ID_TEXTCTRL_LOGIN_PASSWORD", "1234"}}) {
        auto* field = dynamic_cast<wxTextCtrl*>(login->FindWindow(XRCID(id)));
        ASSERT_NE(field, nullptr) << id;
        field->ChangeValue(text);
    }
    wxCommandEvent log_in(wxEVT_BUTTON, wxID_OK);
    login->ProcessWindowEvent(log_in);
    Pump(std::chrono::milliseconds(100));
    ASSERT_TRUE(login->IsLoggingIn());
    Check(*login, "logging_in");

    // A proxy that fails the realm or server check is the service's fault,
    // not the PIN's; the screen shows the longer of the two texts.
    // The label wraps the text to its width: compare with line ends as spaces.
    const auto shown = [login] {
        wxString text = login->GetStatusText();
        text.Replace("\n", " ");
        return text;
    };
    const wxString pin_text = GetStringResource().Get("ID_STR_LOGIN_FAILED_INVALID_ACCOUNT");
    const wxString service_text = GetStringResource().Get("ID_STR_LOGIN_FAILED_SERVICE_CHECK");
    ASSERT_FALSE(service_text.empty());
    login->OnLoginFailed(403, "Forbidden");
    EXPECT_TRUE(shown().Contains(pin_text)) << shown();
    login->OnLoginFailed(403, "Bad realm/server");
    Pump();
    EXPECT_TRUE(shown().Contains(service_text)) << shown();
    EXPECT_FALSE(shown().Contains(pin_text));
    // Nothing is logging in any more, and the title says so.
    EXPECT_EQ(login->GetTitle(), FormatString("ID_STR_NOT_LOGGED_IN_DIALOG_TITLE", {app_name}));
    Check(*login, "login_failed");

    login->OnLoginSucceeded();
    GetVoipHandler().SetAccountNumber("1001");
    GetGuiSignals().m_sig_logged_in.emit();
    GetGuiSignals().m_sig_balance.emit(2500, "USD 25.00");
    Pump(std::chrono::milliseconds(100));
    ASSERT_TRUE(m_frame->IsShown());
    Check(*m_frame, "main");
    ExpectEmptyCard("first login");
    CheckModal("settings", [&] { GetGuiSignals().m_sig_show_settings.emit(m_frame); });

    Dial("2071234567");
    const int id = m_frame->GetMainWindowCalls()->Calls().GetCallId();
    ASSERT_GE(id, 0);
    Status(VRX_CALL_STAT_RINGING, 180);
    Check(*m_frame, "ringing");
    Status(VRX_CALL_STAT_CONNECTED, 200);
    GetGuiSignals().m_sig_rate_info.emit(id, 0.05, "USD 0.05", 600, "United Kingdom", "");
    m_frame->GetMainWindowCalls()->Calls().ShowDuration(65);
    Pump();
    // The service names the destination in English; the card in the
    // user's language.
    EXPECT_EQ(Text("ID_STATIC_CALLING_DESTINATION"), language.country);
    EXPECT_EQ(Text("ID_STATIC_CALL_TO"), "+44 2071234567");
    Check(*m_frame, "in_call");
    // Quitting during a call asks first, with the catalogue's Yes and No.
    CheckMessageBox(
        "quit_during_call", [&] { EXPECT_FALSE(GetGuiSignals().m_sig_quit.emit(false)); },
        {{GTK_RESPONSE_YES, "ID_STR_YES_BUTTON_LABEL"},
         {GTK_RESPONSE_NO, "ID_STR_NO_BUTTON_LABEL"}},
        GTK_RESPONSE_NO);
    dynamic_cast<spBitmapButton*>(Find("ID_BITMAPBUTTON_DIAL"))->SendClick();
    Status(VRX_CALL_STAT_ENDED, 200);
    if (std::string(GetParam().style) == "full") {
        EXPECT_TRUE(std::regex_match(Text("ID_STATIC_CALL_STARTED").utf8_string(),
                                     std::regex(language.clock_pattern)))
            << Text("ID_STATIC_CALL_STARTED");
    }
    Check(*m_frame, "ended");

    // The service's record of the call: its number and place as the
    // service writes them, shown as the call card showed them.
    GetGuiSignals().m_sig_call_record.emit(65, "442071234567", "United Kingdom", true,
                                           "Sat, 13 Dec 2025 14:32:00 GMT", "USD 0.05");
    auto* numbers = dynamic_cast<wxComboBox*>(Find("ID_COMBOBOX_INPUT_BOX"));
    ASSERT_NE(numbers, nullptr);
    ASSERT_GT(numbers->GetCount(), 0u);
    EXPECT_TRUE(numbers->GetString(0).StartsWith(language.recent_call)) << numbers->GetString(0);
    CheckModal(
        "call_history", [&] { GetGuiSignals().m_sig_show_call_history.emit(m_frame); },
        [&](wxWindow& screen) {
            wxWindow* panel = screen.FindWindow(XRCID("ID_PANEL_CALL_HISTORY"));
            const spHistoryRows* rows = panel ? spHistoryRows::Of(*panel) : nullptr;
            ASSERT_NE(rows, nullptr);
            EXPECT_EQ(rows->GetText(0, 2), language.country);
            EXPECT_EQ(rows->GetText(0, 3), "+44 2071234567");
            EXPECT_EQ(rows->GetText(0, 1), language.day_and_clock);
        });

    // A second login finds the card as empty as the first did.
    GetGuiSignals().m_sig_logout.emit();
    Pump(std::chrono::milliseconds(100));
    login = m_frame->GetLoginFrame();
    ASSERT_NE(login, nullptr);
    login->OnLoginSucceeded();
    GetGuiSignals().m_sig_logged_in.emit();
    Pump(std::chrono::milliseconds(100));
    ASSERT_TRUE(m_frame->IsShown());
    ExpectEmptyCard("second login");
    Check(*m_frame, "main_second_login");

    CheckModal("about", [&] { GetGuiSignals().m_sig_show_about.emit(m_frame); });
    CheckModal("country_codes", [&] {
        GetGuiSignals().m_sig_show_country_codes.emit(m_frame,
                                                      &m_frame->GetMainWindowCalls()->Selector());
    });
    CheckModal("contact_us", [&] {
        wxCommandEvent menu(wxEVT_MENU, XRCID("ID_MENUITEM_HELP_CONTACT_US"));
        m_frame->ProcessWindowEvent(menu);
    });
    CheckMessageBox(
        "version",
        [&] {
            wxCommandEvent menu(wxEVT_MENU, XRCID("ID_MENUITEM_HELP_VERSION"));
            m_frame->ProcessWindowEvent(menu);
        },
        {{GTK_RESPONSE_OK, "ID_STR_OK_BUTTON_LABEL"}}, GTK_RESPONSE_OK);
}

// Under the window manager, which tells the frame it puts around a window
// only once the window shows: the call history and the country codes open
// centred on the main window, every time, as the settings window does. They
// used to open 20 px below its centre, by the height of the title bar.
TEST_P(ScreensTest, HistoryAndCountryCodesOpenCentredOnTheMainWindow) {
    if (std::string(GetParam().language) != "en") GTEST_SKIP() << "placed alike in every language";
    spLoginFrame* login = m_frame->GetLoginFrame();
    ASSERT_NE(login, nullptr);
    login->OnLoginSucceeded();
    GetVoipHandler().SetAccountNumber("1001");
    GetGuiSignals().m_sig_logged_in.emit();
    Pump(std::chrono::milliseconds(300));
    ASSERT_TRUE(m_frame->IsShown());
    const auto centre = [](const wxRect& rect) {
        return rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2);
    };
    const auto off_centre = [&](const wxWindow& screen) {
        const wxPoint apart = centre(FramedRect(screen)) - centre(FramedRect(*m_frame));
        return std::abs(apart.x) > 2 || std::abs(apart.y) > 2 ? apart : wxPoint();
    };
    const std::pair<const char*, std::function<void()>> screens[] = {
        {"call history", [&] { GetGuiSignals().m_sig_show_call_history.emit(m_frame); }},
        {"country codes",
         [&] {
             GetGuiSignals().m_sig_show_country_codes.emit(
                 m_frame, &m_frame->GetMainWindowCalls()->Selector());
         }},
    };
    for (const auto& [name, show] : screens) {
        for (int opening = 1; opening <= 3; ++opening) {
            const std::string screen = std::string(name) + ", opening " + std::to_string(opening);
            WhileModal(screen, show, [&](wxDialog& dialog) {
                // The frame comes from the window manager a moment after the
                // window shows.
                Pump(std::chrono::milliseconds(400));
                for (int wait = 0; wait < 40 && off_centre(dialog) != wxPoint(); ++wait)
                    Pump(std::chrono::milliseconds(50));
                const wxPoint apart = off_centre(dialog);
                EXPECT_EQ(apart, wxPoint()) << screen << ": its centre lies " << apart.x << ", "
                                            << apart.y << " px from the main window's";
            });
            Pump(std::chrono::milliseconds(200));
        }
    }
}

namespace {

// Answers the program's next message box and keeps its text.
class MessageSeen : public wxExpectModal<wxMessageDialog> {
  public:
    explicit MessageSeen(wxString* text) : wxExpectModal<wxMessageDialog>(wxID_OK), m_text(text) {}

  protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        *m_text = dialog->GetMessage();
        return wxID_OK;
    }

  private:
    wxString* m_text;
};

}  // namespace

// No browser and no file viewer here: a help entry says that nothing could
// be opened, and names the address or file it tried: a local page in the
// interface language where the program has one.
TEST_P(ScreensTest, HelpEntriesThatCannotOpenSaySoAndNameTheirTarget) {
    const wxString failed = GetStringResource().Get("ID_STR_BROWSER_FAILED").BeforeFirst('%');
    ASSERT_FALSE(failed.empty());
    const bool spanish = std::string(GetParam().language) == "es";
    const struct {
        const char* item;
        const char* names;
    } cases[] = {
        {"ID_MENUITEM_HELP_VENDOR_WEBSITE", "http://127.0.0.1/varnistrale/"},
        {"ID_MENUITEM_HELP_LICENSE", spanish ? "/docs/es/license.html" : "/docs/license.html"},
        {"ID_MENUITEM_HELP_ABOUT_LOCAL", spanish ? "/docs/es/help.html" : "/docs/help.html"}};
    for (const auto& c : cases) {
        wxString text;
        wxCommandEvent menu(wxEVT_MENU, XRCID(c.item));
        wxTEST_DIALOG(m_frame->ProcessWindowEvent(menu), MessageSeen(&text));
        EXPECT_TRUE(text.StartsWith(failed)) << c.item << ": " << text;
        EXPECT_TRUE(text.Contains(c.names)) << c.item << ": " << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, ScreensTest,
                         ::testing::Values(Look{"full", "en"}, Look{"full", "es"},
                                           Look{"minimal", "en"}, Look{"minimal", "es"}),
                         [](const auto& info) { return LookName(info.param); });
