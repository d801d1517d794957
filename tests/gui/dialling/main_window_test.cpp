/*
 * Tests the main window's dialling path end to end on the shipped layout. Pad clicks and hub
 * digits fill the number, and the dial button places a call through the engine adapter. Status
 * callbacks move the window through ringing, connected, busy or failed, and the finished call
 * lands in the number list and the call records. SetUp runs in order: program home, settings and
 * strings, engine reset and adapter, sources and XRC handlers, then the skin and the frame.
 * Message boxes go to a hook that records their text, and Shot saves a picture of the frame at
 * each stage.
 */
#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/filefn.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/xrc/xmlres.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>

#include "brand/global_settings.h"
#include "buttons/bitmap_button.h"
#include "calls/main_window_calls.h"
#include "core/account_page_file.h"
#include "core/country_codes.h"
#include "core/gui_signals.h"
#include "core/service_sources.h"
#include "core/string_resource.h"
#include "core/voip_handler.h"
#include "fake_engine/fake_engine.h"
#include "gui_env.h"
#include "program_home.h"
#include "records/cdr_list_handler.h"
#include "settings/setting_schema.h"
#include "settings/settings_config.h"
#include "settings/settings_store.h"
#include "temp_home.h"
#include "wx_printers.h"
#include "xrc/handlers.h"

namespace {

// Gets the engine library loaded from FAKE_ENGINE_PATH; SetUp resets it so its counts start fresh
// in each test.
FakeEngine* FakeState() {
    return LoadedFakeEngine(FAKE_ENGINE_PATH);
}

// The shipped full layout, strings and brand file, the dialling parts on
// the main frame, and the engine adapter over the recording stand-in.
class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_program.Open());
        g_settings.SetBool(SID_SAVE_CALL_HISTORY, true);
        ASSERT_TRUE(GetGlobalSettings()->Load("Settings.xrc"));
        ASSERT_TRUE(GetStringResource().Load("strings.xrc"));
        m_engine = FakeState();
        ASSERT_NE(m_engine, nullptr);
        m_engine->Reset();
        UseFakeEngineAdapter();
        GetVoipHandler().SetAccountNumber("1001");
        InstallProgramCoreSources();
        InstallHandlersOnce();
        ASSERT_TRUE(wxXmlResource::Get()->Load("skin.xrc"));
        m_frame = new wxFrame;
        // The XRC handlers installed above are needed to build the skinned controls of
        // ID_MAIN_FRAME.
        ASSERT_TRUE(wxXmlResource::Get()->LoadFrame(m_frame, nullptr, "ID_MAIN_FRAME"));
        m_frame->SetName("DialScreen");
        m_frame->Move(10, 10);
        m_frame->Show();
        // The hook answers every message with wxOK and keeps its text, so no modal box blocks the
        // test and the tests can check what would have been shown.
        m_main_window_calls = std::make_unique<spMainWindowCalls>(m_frame, nullptr);
        m_main_window_calls->Calls().SetHooksForTest(
            [this](const wxString& message, const wxString&, long) {
                m_messages.push_back(message);
                return wxOK;
            });
        GetCDRListHandler().LoginAs("1001");
        Pump(std::chrono::milliseconds(100));
    }
    void TearDown() override {
        // The call handler is dropped before the frame it was built on is destroyed.
        m_main_window_calls.reset();
        m_frame->Destroy();
        Pump(std::chrono::milliseconds(5));
        wxXmlResource::Get()->Unload("skin.xrc");
    }
    wxString Text(const char* id) const { return m_frame->FindWindow(XRCID(id))->GetLabel(); }
    void Click(const char* id) {
        auto* button = dynamic_cast<spBitmapButton*>(m_frame->FindWindow(XRCID(id)));
        ASSERT_NE(button, nullptr) << id;
        button->SendClick();
    }
    // Feeds a status for the current call id, with its SIP code and reason, then pumps so the
    // window shows it.
    void Status(int status, int sip_code, const char* reason = "") {
        m_main_window_calls->Calls().OnCallStatus(m_main_window_calls->Calls().GetCallId(), status,
                                                  sip_code, reason, 0, "", "");
        Pump();
    }
    // A picture of the window as it is now, among the GUI tests' pictures.
    void Shot(const char* name) {
        // Refresh, Update and a pump make the window paint before its screen area is copied.
        m_frame->Refresh();
        m_frame->Update();
        Pump(std::chrono::milliseconds(100));
        const wxRect rect = m_frame->GetScreenRect();
        wxBitmap shot(rect.width, rect.height, 24);
        wxMemoryDC memory(shot);
        wxScreenDC screen;
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
        // The bitmap is released from the memory DC before it is converted and saved.
        memory.SelectObject(wxNullBitmap);
        std::filesystem::create_directories(ARTEFACT_DIR);
        shot.ConvertToImage().SaveFile(wxString(ARTEFACT_DIR) + "/dialling_" + name + ".png",
                                       wxBITMAP_TYPE_PNG);
    }

    ProgramHome m_program;
    FakeEngine* m_engine = nullptr;
    wxFrame* m_frame = nullptr;
    std::unique_ptr<spMainWindowCalls> m_main_window_calls;
    std::vector<wxString> m_messages;
};

}  // namespace

TEST_F(MainWindowTest, DialPadToConnectedAndBackWithTheCallInTheRecords) {
    // Pad clicks give 207 and hub digits 1234567, both appended to the same box.
    for (const char* id : {"ID_BITMAPBUTTON_2", "ID_BITMAPBUTTON_0", "ID_BITMAPBUTTON_7"})
        Click(id);
    for (const char c : std::string("1234567")) GetGuiSignals().m_sig_digit.emit(c);
    auto* input = dynamic_cast<wxComboBox*>(m_frame->FindWindow(XRCID("ID_COMBOBOX_INPUT_BOX")));
    EXPECT_EQ(input->GetValue(), "2071234567");
    // With the code 44 set, the call goes to +44 2071234567.
    m_main_window_calls->Selector().SetCodeText("44");
    Shot("01_number_typed");

    Click("ID_BITMAPBUTTON_DIAL");
    const int id = m_main_window_calls->Calls().GetCallId();
    // A negative id would mean no call was placed.
    ASSERT_GE(id, 0);
    EXPECT_EQ(Text("ID_STATIC_CALL_TO"), "+44 2071234567");
    Shot("02_dialling");
    Status(VRX_CALL_STAT_RINGING, 180);
    EXPECT_EQ(Text("ID_STATIC_CALL_DURATION"),
              GetStringResource().Get("ID_STR_CALL_STATUS_RINGING"));
    Shot("03_ringing");
    Status(VRX_CALL_STAT_CONNECTED, 200);
    GetGuiSignals().m_sig_rate_info.emit(id, 0.02, "$0.020", 600, "United Kingdom", "");
    GetGuiSignals().m_sig_balance.emit(1234, "$12.34");
    // 65 seconds shows as 01:05.
    m_main_window_calls->Calls().ShowDuration(65);
    EXPECT_EQ(Text("ID_STATIC_CALL_DURATION"), "01:05");
    EXPECT_EQ(Text("ID_STATIC_MINUTES_REMAINING"), "8");
    EXPECT_EQ(Text("ID_STATIC_BALANCE"), "$12.34");
    Shot("04_connected");

    // While a call is up the same button ends it, and the engine must see exactly one Hangup for
    // this id.
    Click("ID_BITMAPBUTTON_DIAL");  // now the end button
    EXPECT_EQ(m_engine->Count("Hangup " + std::to_string(id)), 1);
    Status(VRX_CALL_STAT_ENDED, 200);
    // The finished call's record arrives with the full number, country, end time and cost.
    GetGuiSignals().m_sig_call_record.emit(65, "442071234567", "United Kingdom", true,
                                           "Sat, 05 Mar 2011 19:30:00 GMT", "$0.02");
    EXPECT_TRUE(m_main_window_calls->Calls().IsDialMode());
    Shot("05_ended");
    // The service's record replaces the dialled entry with the finished call.
    ASSERT_EQ(input->GetCount(), 1u);
    EXPECT_TRUE(input->GetString(0).Contains("| +44  2071234567 | $0.02"));
    ASSERT_EQ(GetCDRListHandler().GetCount(), 1);
    EXPECT_EQ(GetCDRListHandler().GetCDRByNumber(1)->duration, "01:05");
    EXPECT_TRUE(m_messages.empty());
}

// The account page saved for an earlier look at the account goes with
// each call placed.
TEST_F(MainWindowTest, PlacingACallDeletesTheSavedAccountPage) {
    // A page written before the call must be gone once the dial button places one.
    const wxString page = SavedAccountPagePath();
    std::ofstream(page.utf8_string()) << "<html>account</html>";
    ASSERT_TRUE(wxFileExists(page));
    auto* input = dynamic_cast<wxComboBox*>(m_frame->FindWindow(XRCID("ID_COMBOBOX_INPUT_BOX")));
    input->SetValue("2071234567");
    Click("ID_BITMAPBUTTON_DIAL");
    ASSERT_GE(m_main_window_calls->Calls().GetCallId(), 0);
    EXPECT_FALSE(wxFileExists(page));
}

TEST_F(MainWindowTest, BusyAndFailedCallsShowTheirTexts) {
    auto* input = dynamic_cast<wxComboBox*>(m_frame->FindWindow(XRCID("ID_COMBOBOX_INPUT_BOX")));
    input->SetValue("2071234567");
    m_main_window_calls->Selector().SetCodeText("44");
    Click("ID_BITMAPBUTTON_DIAL");
    // A busy status followed by the end keeps the busy text and raises no message.
    Status(VRX_CALL_STAT_BUSY, 486);
    Status(VRX_CALL_STAT_ENDED, 486);
    EXPECT_EQ(Text("ID_STATIC_CALL_DURATION"), GetStringResource().Get("ID_STR_CALL_STATUS_BUSY"));
    Shot("06_busy");
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(MainWindowTest, FailedCallShowsItsMessage) {
    auto* input = dynamic_cast<wxComboBox*>(m_frame->FindWindow(XRCID("ID_COMBOBOX_INPUT_BOX")));
    input->SetValue("2071234567");
    m_main_window_calls->Selector().SetCodeText("44");
    Click("ID_BITMAPBUTTON_DIAL");
    // An end with 404 and no busy before it shows the failed text and exactly one message,
    // starting with the ID_STR_CALL_TERM_MSG_4 text.
    Status(VRX_CALL_STAT_ENDED, 404, "Not Found");
    EXPECT_EQ(Text("ID_STATIC_CALL_DURATION"),
              GetStringResource().Get("ID_STR_CALL_STATUS_FAILED"));
    Shot("07_failed");
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(m_messages[0].StartsWith(GetStringResource().Get("ID_STR_CALL_TERM_MSG_4")));
}
