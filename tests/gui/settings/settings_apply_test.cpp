/*
 * Tests what the settings window does when OK is pressed: which check refuses first, what reaches
 * the settings file and the engine, which questions are asked and which quit, logout or applied
 * signals follow. Each test stores a baseline, opens the window through OpenLoggedIn, edits
 * controls through the fixture's helpers, then clicks OK inside a ScriptedMessageBoxes scope that
 * answers and records every box. The assertions then read the window's state, the settings file,
 * the engine's recorded writes and the fixture's signal counters. Close must run before each
 * reopen, because Open builds a new frame and window over freshly loaded resources.
 */
#include <sys/stat.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <functional>

#include "core/settings_access.h"
#include "core/string_resource.h"
#include "core/text_format.h"
#include "core/voip_handler.h"
#include "password/password_protect.h"
#include "settings/autostart.h"
#include "settings_fixture.h"
#include "wx_printers.h"

namespace {

namespace fs = std::filesystem;

// Adds a stored baseline, a logged-in open and short helpers to the settings window fixture.
class SettingsApplyTest : public SettingsWindowFixture {
  protected:
    // A stored state that passes every check: the demo proxy, manual ports.
    void StoreValidValues() {
        g_settings.SetString(SID_SIP_PROXY, "sip.example.test", true);
        g_settings.SetInt(SID_SIP_PROXY_PORT, 5060);
        g_settings.SetString(SID_SIP_PROXY2, "", true);
        g_settings.SetInt(SID_SIP_PROXY2_PORT, 0);
        // With automatic ports off, every port range check applies to the stored values: control
        // 5060 to 5069 and voice 10000 to 10099 both rise, and the voice start is even.
        g_settings.SetBool(SID_AUTO_PORT_ASSIGNMENT, false);
        g_settings.SetInt(SID_CONTROL_UDP_PORT, 5060);
        g_settings.SetInt(SID_CONTROL_UDP_PORT2, 5069);
        g_settings.SetInt(SID_VOICE_UDP_PORT, 10000);
        g_settings.SetInt(SID_VOICE_UDP_PORT2, 10099);
        g_settings.SetBool(SID_LOGIN_SAVE_USERNAME, true);
        g_settings.SetBool(SID_LOGIN_SAVE_PASSWORD, true);
        g_settings.SetString(SID_LANGUAGE, "en", true);
    }
    // The account and PIN go into the handler before the window is built. The engine writes made
    // while building are then dropped, so EngineWrites shows only what OK sends.
    void OpenLoggedIn(const char* account = "1001", const char* pin = "1234") {
        GetVoipHandler().SetAccountNumber(account);
        GetVoipHandler().SetPassword(pin);
        Open();
        ForgetEngineWrites();
    }
    wxString Text(const char* id) { return GetStringResource().Get(id); }
    // Zero means no quit, logout or applied signal reached the program.
    int Signals() const { return m_quits + m_logouts + m_applied; }
};

}  // namespace

// Each case breaks one entry (and some later ones, to show which is told
// first); the message, the page and the focused field are the faulty one's,
// and nothing is stored.
TEST_F(SettingsApplyTest, FailedChecksTellTheFirstFaultAndWriteNothing) {
    // page is the page the window must show after refusing, and focus is the control that must
    // hold focus. A non-null port means the message is the formatted one that names that text.
    struct Case {
        const char* name;
        std::function<void(SettingsApplyTest&)> edit;
        const char* message;
        const char* port;  // the value a bad-port message names
        int page;
        const char* focus;
    };
    // The baseline is stored once, and each refused case must leave the file unchanged. That is
    // what lets every case start from the same state.
    StoreValidValues();
    const std::vector<Case> cases = {
        {"save both without account",
         [](SettingsApplyTest& t) {
             t.SetText("ID_TEXTCTRL_LOGIN_USERNAME", "");
             // The bad proxy port is set as well, to show that the missing account is reported
             // before it.
             t.SetText("ID_TEXTCTRL_DEFAULT_SIP_PROXY_PORT", "0");
         },
         "ID_STR_LOGIN_INFO_INCOMPLETE", nullptr, 0, "ID_TEXTCTRL_LOGIN_USERNAME"},
        {"save both without PIN",
         [](SettingsApplyTest& t) { t.SetText("ID_TEXTCTRL_LOGIN_PASSWORD", ""); },
         "ID_STR_LOGIN_INFO_INCOMPLETE", nullptr, 0, "ID_TEXTCTRL_LOGIN_PASSWORD"},
        {"save account without one",
         [](SettingsApplyTest& t) {
             t.SetRadio("ID_RADIOBUTTON_SAVE_USERNAME");
             t.SetText("ID_TEXTCTRL_LOGIN_USERNAME", "");
         },
         "ID_STR_USERNAME_NOT_ENTERED", nullptr, 0, "ID_TEXTCTRL_LOGIN_USERNAME"},
        {"proxy port 0 before an empty proxy",
         [](SettingsApplyTest& t) {
             // Port 0 is named before the emptied proxy, so the port is checked first.
             t.SetText("ID_TEXTCTRL_DEFAULT_SIP_PROXY_PORT", "0");
             t.SetText("ID_TEXTCTRL_DEFAULT_SIP_PROXY", "");
         },
         "ID_STR_BAD_PORT_NUMBER", "0", 2, "ID_TEXTCTRL_DEFAULT_SIP_PROXY_PORT"},
        {"backup proxy without port",
         [](SettingsApplyTest& t) {
             t.SetText("ID_TEXTCTRL_BACKUP_SIP_PROXY", "backup.example.test");
             // An empty port field is read as 0, which is why the message names "0".
             t.SetText("ID_TEXTCTRL_BACKUP_SIP_PROXY_PORT", "");
         },
         "ID_STR_BAD_PORT_NUMBER", "0", 2, "ID_TEXTCTRL_BACKUP_SIP_PROXY_PORT"},
        {"empty proxy (blank backup with port 0 is fine)",
         [](SettingsApplyTest& t) {
             // Text of spaces counts as an empty proxy. A blank backup with port 0 passes, and the
             // emptied control port shows that the registrar check comes before it.
             t.SetText("ID_TEXTCTRL_DEFAULT_SIP_PROXY", "   ");
             t.SetText("ID_TEXTCTRL_BACKUP_SIP_PROXY", "  ");
             t.SetText("ID_TEXTCTRL_BACKUP_SIP_PROXY_PORT", "0");
             t.SetText("ID_TEXTCTRL_CONTROL_UDP_PORT", "");
         },
         "ID_STR_SIP_REGISTRAR_NOT_SET", nullptr, 2, "ID_TEXTCTRL_DEFAULT_SIP_PROXY"},
        {"control port above 65535",
         [](SettingsApplyTest& t) {
             // 70000 is above the 65535 limit and is reported before the emptied voice start.
             t.SetText("ID_TEXTCTRL_CONTROL_UDP_PORT", "70000");
             t.SetText("ID_TEXTCTRL_VOICE_UDP_PORT", "");
         },
         "ID_STR_BAD_PORT_NUMBER", "70000", 2, "ID_TEXTCTRL_CONTROL_UDP_PORT"},
        {"start voice port read before the end control port",
         [](SettingsApplyTest& t) {
             // With both fields emptied, the voice start is named, so it is read before the
             // control range end.
             t.SetText("ID_TEXTCTRL_CONTROL_UDP_PORT2", "");
             t.SetText("ID_TEXTCTRL_VOICE_UDP_PORT", "");
         },
         "ID_STR_BAD_PORT_NUMBER", "0", 2, "ID_TEXTCTRL_VOICE_UDP_PORT"},
        {"control range 6000 to 5999",
         [](SettingsApplyTest& t) {
             // The reversed control range is reported even though the voice start of 1000 is also
             // refused in a later case.
             t.SetText("ID_TEXTCTRL_CONTROL_UDP_PORT", "6000");
             t.SetText("ID_TEXTCTRL_CONTROL_UDP_PORT2", "5999");
             t.SetText("ID_TEXTCTRL_VOICE_UDP_PORT", "1000");
         },
         "ID_STR_INVALID_CONTROL_PORT_RANGE", nullptr, 2, "ID_TEXTCTRL_CONTROL_UDP_PORT2"},
        {"voice start 1000",
         [](SettingsApplyTest& t) { t.SetText("ID_TEXTCTRL_VOICE_UDP_PORT", "1000"); },
         "ID_STR_INVALID_START_VOICE_PORT", nullptr, 2, "ID_TEXTCTRL_VOICE_UDP_PORT"},
        {"voice start 7001",
         [](SettingsApplyTest& t) { t.SetText("ID_TEXTCTRL_VOICE_UDP_PORT", "7001"); },
         "ID_STR_ODD_VOICE_PORT", nullptr, 2, "ID_TEXTCTRL_VOICE_UDP_PORT"},
        {"voice 7000 to 7000",
         [](SettingsApplyTest& t) {
             // An end equal to its start is refused; these values are already even, so the odd
             // check passes.
             t.SetText("ID_TEXTCTRL_VOICE_UDP_PORT", "7000");
             t.SetText("ID_TEXTCTRL_VOICE_UDP_PORT2", "7000");
         },
         "ID_STR_INVALID_VOICE_PORT_RANGE", nullptr, 2, "ID_TEXTCTRL_VOICE_UDP_PORT2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenLoggedIn();
        // Starting on a page other than the faulty one makes the page assertion prove that the
        // check switched pages: page 0 faults start on page 2, and the rest start on page 0.
        ShowPage(c.page == 0 ? 2 : 0);  // the check moves to the faulty page
        c.edit(*this);
        // The visited page is left out because the window stores a page switch at once,
        // independent of OK.
        const std::string before = SettingsFileWithoutPage();
        {
            // Only one answer is scripted, so a second box would be answered Cancel, recorded and
            // would fail the equality.
            ScriptedMessageBoxes boxes({wxID_OK});
            ClickOk();
            const wxString message =
                c.port != nullptr ? FormatString(c.message, {c.port}) : Text(c.message);
            EXPECT_EQ(boxes.shown, std::vector<wxString>{message});
        }
        EXPECT_TRUE(m_window->IsShown());
        EXPECT_EQ(m_window->GetCurrentPage(), c.page);
        EXPECT_EQ(wxWindow::FindFocus(), m_window->FindWindow(XRCID(c.focus)));
        EXPECT_EQ(SettingsFileWithoutPage(), before);
        EXPECT_TRUE(m_engine->config_writes.empty());
        EXPECT_EQ(Signals(), 0);
        // Closing here lets the next case build a fresh window.
        Close();
    }
}

TEST_F(SettingsApplyTest, APinTooLongToStoreWholeIsRefusedNotCut) {
    StoreValidValues();
    // A limit of 40 is set, and a PIN of 30 characters is still refused rather than stored
    // shortened.
    g_settings.SetInt(SID_MAX_PASSWORD_CHARS, 40);
    OpenLoggedIn();
    const wxString pin(30, '7');
    SetText("ID_TEXTCTRL_LOGIN_PASSWORD", pin);
    const std::string before = SettingsFileWithoutPage();
    {
        ScriptedMessageBoxes boxes({wxID_OK});
        ClickOk();
        EXPECT_EQ(boxes.shown, std::vector<wxString>{Text("ID_STR_PASSWORD_TOO_LONG")});
    }
    EXPECT_TRUE(m_window->IsShown());
    EXPECT_EQ(m_window->GetCurrentPage(), 0);
    EXPECT_EQ(SettingsFileWithoutPage(), before);
    // Remembering the account number only stores no PIN: accepted.
    SetRadio("ID_RADIOBUTTON_SAVE_USERNAME");
    // Saving only the account stores no PIN, so the limit no longer applies: the handler keeps the
    // typed PIN and the stored one is empty.
    ClickOk();
    EXPECT_FALSE(m_window->IsShown());
    EXPECT_EQ(GetVoipHandler().GetPassword(), pin);
    EXPECT_EQ(SettingText(SID_LOGIN_PASSWORD), "");

    // The minimal style has no login fields to mend it in: the PIN is not
    // remembered, the rest is stored.
    Close();
    // Saving the PIN is turned back on so the minimal window opens with a PIN it would have to
    // remember.
    g_settings.SetBool(SID_LOGIN_SAVE_PASSWORD, true);
    GetVoipHandler().SetPassword(pin);
    Open(true);
    {
        // No answers are scripted, so any box shown would be recorded and fail the check.
        ScriptedMessageBoxes boxes;
        ClickOk();
        EXPECT_TRUE(boxes.shown.empty());
    }
    EXPECT_FALSE(m_window->IsShown());
    // The minimal window refuses nothing: it keeps saving the account and quietly drops saving the
    // PIN.
    EXPECT_TRUE(SettingBool(SID_LOGIN_SAVE_USERNAME));
    EXPECT_FALSE(SettingBool(SID_LOGIN_SAVE_PASSWORD));
    EXPECT_EQ(SettingText(SID_LOGIN_PASSWORD), "");
}

TEST_F(SettingsApplyTest, OkStoresEveryValueAndTellsTheEngine) {
    // The starting state is an old proxy, automatic ports and a last-known-good proxy of 1, so
    // each of these can be seen to change.
    g_settings.SetString(SID_SIP_PROXY, "old.example.test", true);
    g_settings.SetBool(SID_AUTO_PORT_ASSIGNMENT, true);
    g_settings.SetInt(SID_LAST_KNOWN_GOOD_PROXY, 1);
    OpenLoggedIn("", "");
    SetCheck("ID_CHECKBOX_AUTO_START", false);
    SetText("ID_TEXTCTRL_LOGIN_USERNAME", "1001");
    SetText("ID_TEXTCTRL_LOGIN_PASSWORD", "4321");
    SetRadio("ID_RADIOBUTTON_SAVE_BOTH");
    SetCheck("ID_CHECKBOX_AUTO_LOGIN", false);
    SetCheck("ID_CHECKBOX_HEADPHONE", true);
    SetCheck("ID_CHECKBOX_AGC", false);
    SetCheck("ID_CHECKBOX_VAD", false);
    // The proxy is typed with spaces and mixed case and is stored trimmed and lower-cased, as
    // checked below; the backup is lower-cased too.
    SetText("ID_TEXTCTRL_DEFAULT_SIP_PROXY", " SIP.Example.TEST ");
    SetText("ID_TEXTCTRL_DEFAULT_SIP_PROXY_PORT", "5070");
    SetText("ID_TEXTCTRL_BACKUP_SIP_PROXY", "Backup.Example.Test");
    SetText("ID_TEXTCTRL_BACKUP_SIP_PROXY_PORT", "5080");
    SetCheck("ID_CHECKBOX_AUTO_PORTS", false);
    SetText("ID_TEXTCTRL_CONTROL_UDP_PORT", "5060");
    SetText("ID_TEXTCTRL_CONTROL_UDP_PORT2", "5069");
    SetText("ID_TEXTCTRL_VOICE_UDP_PORT", "10000");
    SetText("ID_TEXTCTRL_VOICE_UDP_PORT2", "10099");
    // Bandwidth choice index 3 becomes both the stored setting and the engine's bandwidth class.
    Get<wxChoice>("ID_CHOICE_BANDWIDTH")->SetSelection(3);
    Get<wxSpinCtrl>("ID_SPINCTRL_NUMBER_LOGFILES")->SetValue(5);
    Get<wxCheckBox>("ID_CHECKBOX_PCP_TRACE")->SetValue(true);
    {
        // Manual ports after automatic ones always ask; No keeps running.
        ScriptedMessageBoxes boxes({wxID_NO});
        ClickOk();
        EXPECT_EQ(boxes.shown, std::vector<wxString>{FormatString(
                                   "ID_STR_CONTROL_PORT_CHANGED_PROMPT", {"Varnistrale"})});
    }
    EXPECT_FALSE(m_window->IsShown());
    EXPECT_EQ(m_applied, 1);
    EXPECT_EQ(m_quits + m_logouts, 0);
    // One sound-device signal is emitted per OK.
    EXPECT_EQ(m_sound_devices.size(), 1u);

    // With the headphone box ticked, the engine gets echo parameter 0 and the stored echo
    // cancellation setting is off.
    EXPECT_EQ(EngineWrites(VRX_PARAM_ECHO_ON), std::vector<int>{0});
    EXPECT_EQ(EngineWrites(VRX_PARAM_GAIN_CONTROL), std::vector<int>{0});
    EXPECT_EQ(EngineWrites(VRX_PARAM_VOICE_ACTIVITY), std::vector<int>{0});
    EXPECT_EQ(EngineWrites(VRX_PARAM_SIP_PORT_MIN), std::vector<int>{5060});
    EXPECT_EQ(EngineWrites(VRX_PARAM_SIP_PORT_MAX), std::vector<int>{5069});
    EXPECT_EQ(EngineWrites(VRX_PARAM_RTP_PORT_MIN), std::vector<int>{10000});
    EXPECT_EQ(EngineWrites(VRX_PARAM_RTP_PORT_MAX), std::vector<int>{10099});
    EXPECT_EQ(EngineWrites(VRX_PARAM_BANDWIDTH_CLASS), std::vector<int>{3});
    EXPECT_EQ(GetVoipHandler().GetAccountNumber(), "1001");
    EXPECT_EQ(GetVoipHandler().GetPassword(), "4321");

    // Reading through a new store proves the values were written to the file, not only held in
    // memory.
    ReopenStore();
    EXPECT_FALSE(SettingBool(SID_AUTO_START));
    EXPECT_FALSE(SettingBool(SID_COMPUTER_SHARED));
    EXPECT_TRUE(SettingBool(SID_LOGIN_SAVE_USERNAME));
    EXPECT_TRUE(SettingBool(SID_LOGIN_SAVE_PASSWORD));
    EXPECT_EQ(SettingText(SID_LOGIN_USERNAME), "1001");
    wxString pin;
    // The stored PIN is protected with the account as its key, and unprotecting it with 1001 gives
    // back 4321.
    UnprotectPassword("1001", SettingText(SID_LOGIN_PASSWORD), pin);
    EXPECT_EQ(pin, "4321");
    EXPECT_FALSE(SettingBool(SID_AUTO_LOGIN));
    EXPECT_EQ(SettingText(SID_LANGUAGE), "en");
    EXPECT_FALSE(SettingBool(SID_ENABLE_AEC));
    EXPECT_FALSE(SettingBool(SID_ENABLE_AGC));
    EXPECT_FALSE(SettingBool(SID_ENABLE_VAD));
    EXPECT_EQ(SettingText(SID_SIP_PROXY), "sip.example.test");
    EXPECT_EQ(SettingInt(SID_SIP_PROXY_PORT), 5070);
    EXPECT_EQ(SettingText(SID_SIP_PROXY2), "backup.example.test");
    EXPECT_EQ(SettingInt(SID_SIP_PROXY2_PORT), 5080);
    // A changed proxy resets the last-known-good index to 0.
    EXPECT_EQ(SettingInt(SID_LAST_KNOWN_GOOD_PROXY), 0);
    EXPECT_FALSE(SettingBool(SID_AUTO_PORT_ASSIGNMENT));
    EXPECT_EQ(SettingInt(SID_CONTROL_UDP_PORT), 5060);
    EXPECT_EQ(SettingInt(SID_CONTROL_UDP_PORT2), 5069);
    EXPECT_EQ(SettingInt(SID_VOICE_UDP_PORT), 10000);
    EXPECT_EQ(SettingInt(SID_VOICE_UDP_PORT2), 10099);
    EXPECT_EQ(SettingInt(SID_BANDWIDTH), 3);
    EXPECT_EQ(SettingInt(SID_NUMBER_LOGFILES), 5);
    EXPECT_TRUE(SettingBool(SID_ENABLE_PCP_TRACE));

    // Back to automatic ports: four zeros to the engine, no question.
    Close();
    OpenLoggedIn("1001", "4321");
    SetCheck("ID_CHECKBOX_AUTO_PORTS", true);
    {
        ScriptedMessageBoxes boxes;
        ClickOk();
        EXPECT_TRUE(boxes.shown.empty());
    }
    // Manual ranges were written before; switching back sends exactly one 0 for each of the four
    // port parameters.
    for (int parameter : {VRX_PARAM_SIP_PORT_MIN, VRX_PARAM_SIP_PORT_MAX, VRX_PARAM_RTP_PORT_MIN,
                          VRX_PARAM_RTP_PORT_MAX})
        EXPECT_EQ(EngineWrites(parameter), std::vector<int>{0}) << parameter;
    // The applied counter spans both OKs, because the fixture is not reset between them.
    EXPECT_EQ(m_applied, 2);
}

TEST_F(SettingsApplyTest, SavingFollowsTheChoiceEvenBeforeTheRulesRan) {
    StoreValidValues();
    g_settings.SetString(SID_LOGIN_USERNAME, "1001", true);
    OpenLoggedIn();
    // No idle time between the click and OK: the fields are still enabled.
    SetRadio("ID_RADIOBUTTON_SAVE_NEITHER");
    ClickOk();
    EXPECT_FALSE(m_window->IsShown());
    EXPECT_FALSE(SettingBool(SID_LOGIN_SAVE_USERNAME));
    EXPECT_FALSE(SettingBool(SID_LOGIN_SAVE_PASSWORD));
    // The stored account of 1001 is cleared, because saving was turned off.
    EXPECT_EQ(SettingText(SID_LOGIN_USERNAME), "");
    EXPECT_EQ(SettingText(SID_LOGIN_PASSWORD), "");

    Close();
    OpenLoggedIn();
    SetRadio("ID_RADIOBUTTON_SAVE_BOTH");
    // A shared computer overrides saving both, so neither the account nor the PIN is stored.
    SetRadio("ID_RADIOBUTTON_SHARED");
    ClickOk();
    EXPECT_TRUE(SettingBool(SID_COMPUTER_SHARED));
    EXPECT_FALSE(SettingBool(SID_LOGIN_SAVE_USERNAME));
    EXPECT_EQ(SettingText(SID_LOGIN_PASSWORD), "");
}

TEST_F(SettingsApplyTest, ProxyChangeWhileLoggedInAsksAndLogsOutAndCancelLeavesAll) {
    StoreValidValues();
    // Set to 1 so that its reset to 0 after an accepted change can be seen.
    g_settings.SetInt(SID_LAST_KNOWN_GOOD_PROXY, 1);
    OpenLoggedIn();
    // The proxy question is only asked while logged in.
    GetVoipHandler().SetLoggedIn(true);
    SetText("ID_TEXTCTRL_DEFAULT_SIP_PROXY", "other.example.test");
    const std::string before = SettingsFileWithoutPage();
    {
        // Cancelling the question keeps the window open and stores nothing, not even the other
        // edits.
        ScriptedMessageBoxes boxes({wxID_CANCEL});
        ClickOk();
        EXPECT_EQ(boxes.shown, std::vector<wxString>{Text("ID_STR_SIP_REGISTRAR_CHANGED")});
    }
    EXPECT_TRUE(m_window->IsShown());
    EXPECT_EQ(SettingsFileWithoutPage(), before);
    EXPECT_EQ(Signals(), 0);

    // The dialog's own Cancel changes nothing either.
    SetCheck("ID_CHECKBOX_AGC", false);
    // The dialog's Cancel drops the unchecked AGC box without writing anything or signalling.
    ClickCancel();
    EXPECT_FALSE(m_window->IsShown());
    EXPECT_EQ(SettingsFileWithoutPage(), before);
    EXPECT_TRUE(m_engine->config_writes.empty());
    EXPECT_EQ(Signals(), 0);

    Close();
    // The handler outlives Close, so the window opens still logged in and asks again.
    OpenLoggedIn();
    SetText("ID_TEXTCTRL_DEFAULT_SIP_PROXY", "other.example.test");
    {
        ScriptedMessageBoxes boxes({wxID_OK});
        ClickOk();
        EXPECT_EQ(boxes.shown, std::vector<wxString>{Text("ID_STR_SIP_REGISTRAR_CHANGED")});
    }
    EXPECT_FALSE(m_window->IsShown());
    EXPECT_EQ(SettingText(SID_SIP_PROXY), "other.example.test");
    EXPECT_EQ(SettingInt(SID_LAST_KNOWN_GOOD_PROXY), 0);
    // An accepted proxy change while logged in signals a logout, and neither applied nor quit.
    EXPECT_EQ(m_logouts, 1);
    EXPECT_EQ(m_quits + m_applied, 0);

    // A changed PIN asks its own question; the proxy question is then not asked.
    Close();
    OpenLoggedIn();
    GetVoipHandler().SetLoggedIn(true);
    SetText("ID_TEXTCTRL_LOGIN_PASSWORD", "9999");
    SetText("ID_TEXTCTRL_DEFAULT_SIP_PROXY", "third.example.test");
    {
        ScriptedMessageBoxes boxes({wxID_OK});
        ClickOk();
        // Only the PIN question appears, and accepting it also ends in a logout.
        EXPECT_EQ(boxes.shown, std::vector<wxString>{Text("ID_STR_LOGIN_INFO_CHANGED")});
    }
    EXPECT_EQ(m_logouts, 2);
}

TEST_F(SettingsApplyTest,
       LanguageAndControlPortChangeAskBothAndQuitOnceThenThePortQuestionReturns) {
    StoreValidValues();
    OpenLoggedIn();
    auto* languages = Get<wxChoice>("ID_CHOICE_LANGUAGE");
    // The language is picked by its translated label, so the selection does not depend on the
    // list's order.
    languages->SetStringSelection(Text("ID_STR_LANGUAGE_SPANISH"));
    SetText("ID_TEXTCTRL_CONTROL_UDP_PORT", "5061");
    {
        // Accepting both questions gives a single quit, with no applied signal.
        ScriptedMessageBoxes boxes({wxID_YES, wxID_YES});
        ClickOk();
        EXPECT_EQ(boxes.shown,
                  (std::vector<wxString>{
                      FormatString("ID_STR_LANGUAGE_PROMPT", {"Varnistrale"}),
                      FormatString("ID_STR_CONTROL_PORT_CHANGED_PROMPT", {"Varnistrale"})}));
    }
    EXPECT_EQ(m_quits, 1);
    EXPECT_EQ(m_logouts + m_applied, 0);
    // The language is stored as its code even though the program quits.
    EXPECT_EQ(SettingText(SID_LANGUAGE), "es");

    // A range holding the stored one asks nothing, except once asked before
    // in this run.
    Close();
    OpenLoggedIn();
    // 5000 to 5100 holds the stored control port, yet the question returns because the static flag
    // records that it was asked in this run.
    SetText("ID_TEXTCTRL_CONTROL_UDP_PORT", "5000");
    SetText("ID_TEXTCTRL_CONTROL_UDP_PORT2", "5100");
    {
        ScriptedMessageBoxes boxes({wxID_NO});
        ClickOk();
        EXPECT_EQ(boxes.shown, std::vector<wxString>{FormatString(
                                   "ID_STR_CONTROL_PORT_CHANGED_PROMPT", {"Varnistrale"})});
    }
    EXPECT_EQ(m_quits, 1);
    // Answering No keeps the program running and applies the settings.
    EXPECT_EQ(m_applied, 1);

    // Clearing the static flag makes this open behave as a first run.
    spSettingsWindow::s_port_prompt_shown = false;
    Close();
    OpenLoggedIn();
    // A start of 4000 with the stored end still holds the stored port, so nothing is asked.
    SetText("ID_TEXTCTRL_CONTROL_UDP_PORT", "4000");
    {
        ScriptedMessageBoxes boxes;
        ClickOk();
        EXPECT_TRUE(boxes.shown.empty());
    }
    EXPECT_EQ(m_applied, 2);
}

TEST_F(SettingsApplyTest, AutoStartEntryAppearsWithTheProgramAndGoes) {
    StoreValidValues();
    const wxString entry = AutoStartEntryPath("Varnistrale");
    // The entry must lie under the temporary home, so the test never writes into the real one.
    ASSERT_TRUE(entry.StartsWith(wxString::FromUTF8(m_home.path())));
    OpenLoggedIn();
    SetCheck("ID_CHECKBOX_AUTO_START", true);
    ClickOk();
    ASSERT_TRUE(fs::exists(entry.utf8_string()));
    const std::string text = ReadWholeFile(entry);
    // The Exec line is built from the running test binary's path with the same helper the program
    // uses.
    const wxString exec =
        "Exec=" + MakeAutoStartCommand(wxStandardPaths::Get().GetExecutablePath()) + "\n";
    EXPECT_NE(text.find(exec.utf8_string()), std::string::npos) << text;
    // The entry is readable and writable only by its owner.
    EXPECT_EQ(FileMode(entry), 0600);
    EXPECT_TRUE(SettingBool(SID_AUTO_START));
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(entry.utf8_string()).parent_path()),
                            fs::directory_iterator()),
              1);

    Close();
    OpenLoggedIn();
    SetCheck("ID_CHECKBOX_AUTO_START", false);
    ClickOk();
    // Unticking removes the entry file and stores the setting as off.
    EXPECT_FALSE(fs::exists(entry.utf8_string()));
    EXPECT_FALSE(SettingBool(SID_AUTO_START));
}
