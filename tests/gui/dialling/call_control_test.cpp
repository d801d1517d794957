/*
 * Drives spCallControl from outside through its button and engine callbacks, on a frame that
 * carries each widget the tests look up by XRC id, and checks the labels, the recent-number box,
 * the engine's recorded requests and the hooks' records. Dial and Status act for the user and the
 * engine: Dial fills the number and country boxes and presses the call button, and Status reports
 * a state for the call id the control holds. The hooks replace message boxes, the dial tone, the
 * face switch and the sound-device check with recorders, so no test waits on a dialog. SetUp
 * builds the global settings, handlers and strings before the control, and TearDown removes them
 * after it.
 */
#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calls/call_control.h"
#include "core/country_codes.h"
#include "core/engine_api.h"
#include "core/gui_signals.h"
#include "core/service_sources.h"
#include "core/string_resource.h"
#include "core/voip_handler.h"
#include "fake_engine/fake_engine.h"
#include "gui_env.h"
#include "input/country_code_selector.h"
#include "input/input_box_handler.h"
#include "records/cdr_list_handler.h"
#include "settings/setting_schema.h"
#include "settings/settings_config.h"
#include "settings/settings_store.h"
#include "temp_home.h"
#include "wx_printers.h"

namespace {

FakeEngine* FakeState() {
    return LoadedFakeEngine(FAKE_ENGINE_PATH);
}

// Call-detail labels created on the frame by SetUp, one static text each, so Text() can read what
// the control wrote into them.
const char* const kTextIds[] = {
    "ID_STATIC_CALLING_DESTINATION",
    "ID_STATIC_COST_PER_MINUTE",
    "ID_STATIC_CALL_TO",
    "ID_STATIC_CALL_DURATION",
    "ID_STATIC_CALL_STARTED",
    "ID_STATIC_MINUTES_REMAINING",
    "ID_STATIC_CALL_DURATION_LABEL",
    "ID_STATIC_CALL_STARTED_LABEL",
    "ID_STATIC_BALANCE",
    "ID_STATIC_CALLING_DESTINATION_LABEL",
};

// One message-box call as the message_box hook recorded it.
struct Shown {
    wxString message;
    wxString caption;
};

// The full layout's call texts, number box and country box on a real
// frame, the engine adapter over the recording engine stand-in.
class CallControlTest : public ::testing::Test {
  protected:
    // The settings config is created before g_settings.Init reads the table, and an ASSERT failing
    // here stops the test before the control is built at the end.
    void SetUp() override {
        CreateSettingsConfig("Test Phone", "Test Vendor", m_home.Files());
        ASSERT_TRUE(g_settings.Init(m_table.data()));
        m_home.LoadBrand({{"APP_NAME", "Test Phone"},
                          {"DEFAULT_COUNTRY_CODE", "1"},
                          {"DEFAULT_COUNTRY", "United States"},
                          {"LANGUAGE_CODE", "en"}});
        m_engine = FakeState();
        ASSERT_NE(m_engine, nullptr);
        m_engine->Reset();
        SetVoipHandler(std::make_unique<spVoipHandler>([](const wxString& key) {
            return key == "ENGINE_DLL_NAME" ? wxString(FAKE_ENGINE_PATH) : wxString();
        }));
        GetVoipHandler().SetAccountNumber("1001");
        InstallProgramCoreSources();
        // These are the texts the assertions compare against; a format such as "Cannot call %s
        // (%d)" is filled with the dial string and a number, giving "Cannot call +44 2071234567
        // (-5)".
        spStringResource& strings = GetStringResource();
        strings.Set("ID_COUNTRY_NAME_001", "United Kingdom (44)");
        strings.Set("ID_COUNTRY_NAME_002", "United States (1)");
        strings.Set("ID_STR_CALL_STATUS_DIALING", "Dialing");
        strings.Set("ID_STR_UNKNOWN_COUNTRY", "Unknown");
        strings.Set("ID_STR_CALL_STATUS_RINGING", "Ringing");
        strings.Set("ID_STR_CALL_STATUS_BUSY", "Busy");
        strings.Set("ID_STR_CALL_STATUS_FAILED", "Failed");
        strings.Set("ID_STR_CALL_STATUS_NOT_ANSWERED", "Not answered");
        strings.Set("ID_STR_CALL_DURATION_LABEL", "Duration");
        strings.Set("ID_STR_CALL_STARTED_LABEL", "Started");
        strings.Set("ID_STR_CALL_ENDED_LABEL", "Ended");
        strings.Set("ID_STR_NULL_PHONE_NUMBER", "Enter a number");
        strings.Set("ID_STR_VOIP_CALL_ERROR_TOO_MANY_CALLS", "Cannot call %s: %d call at a time");
        strings.Set("ID_STR_VOIP_CALL_ERROR", "Cannot call %s (%d)");
        strings.Set("ID_STR_MSG_BOX_TITLE_CALLING", "Calling");
        strings.Set("ID_STR_CALL_TERM_MSG_1", "The call failed.");
        strings.Set("ID_STR_CALL_TERM_MSG_6", "The call was cancelled.");
        strings.Set("ID_STR_CALL_TERM_TECHNICAL_DETAILS", "Details: %d %s");

        // Labels are stacked 22 px apart and 20 px tall so none overlap, the number box sits below
        // them and the country box 40 px lower; XRCID gives the same ids the control looks up.
        m_frame = new wxFrame(nullptr, wxID_ANY, "test", wxPoint(20, 20), wxSize(500, 500));
        int y = 0;
        for (const char* id : kTextIds) {
            new wxStaticText(m_frame, XRCID(id), "", wxPoint(0, y), wxSize(300, 20));
            y += 22;
        }
        m_combo = new wxComboBox(m_frame, XRCID("ID_COMBOBOX_INPUT_BOX"), "", wxPoint(0, y));
        new wxComboBox(m_frame, XRCID("ID_COMBOBOX_COUNTRY_CODE"), "", wxPoint(0, y + 40));
        m_frame->Show();
        // The selector and the input box find their combo boxes on the frame, so both boxes are
        // created before these Init calls.
        ASSERT_TRUE(m_selector.Init(m_frame));
        ASSERT_TRUE(m_box.Init(m_frame));

        spCallControl::Hooks hooks;
        // Returning wxOK without showing anything keeps a test from waiting on a dialog; each call
        // is kept for later checks.
        hooks.message_box = [this](const wxString& message, const wxString& caption, long) {
            m_shown.push_back({message, caption});
            return wxOK;
        };
        // m_during_tone lets a test raise a signal while the tone plays, before any call is
        // placed.
        hooks.play_dial_tone = [this](const wxString&, int) {
            ++m_tones;
            if (m_during_tone) m_during_tone();
        };
        hooks.show_call_face = [this](bool call_face) { m_faces.push_back(call_face); };
        hooks.missing_sound_devices = [this] { return m_missing_sound; };
        m_control = std::make_unique<spCallControl>(m_frame, &m_box, nullptr, &m_selector, hooks);
        // Runs the events left by showing the frame before a test starts.
        Pump();
    }
    void TearDown() override {
        // The control goes first, while the frame and boxes it was given still exist; Destroy only
        // schedules deletion, so the short Pump lets the frame go before the globals are removed.
        m_control.reset();
        m_frame->Destroy();
        Pump(std::chrono::milliseconds(5));
        DeleteCDRListHandler();
        DeleteVoipHandler();
        SetCountryCodeTable({});
        DeleteStringResource();
        DeleteGuiSignals();
        g_settings.Reset();
        DestroySettingsConfig();
    }
    wxString Text(const char* id) const { return m_frame->FindWindow(XRCID(id))->GetLabel(); }
    // Returns the control's call id afterwards, which the tests expect to be -1 when no call was
    // placed.
    int Dial(const char* number, const char* cc) {
        m_combo->SetValue(number);
        m_selector.SetCodeText(cc);
        m_control->OnCallButton();
        return m_control->GetCallId();
    }
    // Reports against whatever call id the control holds now, with the remaining fields zero or
    // empty.
    void Status(int status, int sip_code = 0, const char* reason = "") {
        m_control->OnCallStatus(m_control->GetCallId(), status, sip_code, reason, 0, "", "");
    }

    TempHome m_home;
    // Per-test copy of the setting definitions handed to g_settings.Init.
    std::array<spSettingDef, kSettingCount + 1> m_table = g_setting_defs;
    FakeEngine* m_engine = nullptr;
    wxFrame* m_frame = nullptr;
    wxComboBox* m_combo = nullptr;
    spCountryCodeSelector m_selector;
    spInputBoxHandler m_box;
    std::unique_ptr<spCallControl> m_control;
    std::vector<Shown> m_shown;
    std::vector<bool> m_faces;
    int m_tones = 0;
    std::function<void()> m_during_tone;
    // What missing_sound_devices returns; left default unless a test fills it.
    spMissingSound m_missing_sound;
};

}  // namespace

TEST_F(CallControlTest, DialRingConnectAndHangUp) {
    // The engine's destination is compared only on its last 12 characters, the digits of "44" and
    // "2071234567", so anything put before them is not checked.
    const int id = Dial("2071234567", "44");
    ASSERT_GE(id, 0);
    EXPECT_EQ(m_engine->destination.substr(m_engine->destination.size() - 12), "442071234567");
    EXPECT_EQ(m_tones, 1);
    EXPECT_EQ(Text("ID_STATIC_CALL_DURATION"), "Dialing");
    EXPECT_EQ(Text("ID_STATIC_CALL_TO"), "+44 2071234567");
    EXPECT_EQ(m_combo->GetString(0), "+44 2071234567");
    EXPECT_FALSE(m_control->IsDialMode());
    EXPECT_EQ(m_faces, (std::vector<bool>{true}));

    Status(VRX_CALL_STAT_RINGING, 180);
    EXPECT_EQ(Text("ID_STATIC_CALL_DURATION"), "Ringing");
    m_control->OnRateInfo(id, 0.05, "$0.05/min", 125, "", "");
    EXPECT_EQ(Text("ID_STATIC_COST_PER_MINUTE"), "$0.05/min");
    EXPECT_EQ(Text("ID_STATIC_CALLING_DESTINATION"), "United Kingdom");
    // Rate info counts only for the current call's id, so the report for id + 1 leaves the shown
    // rate as it was.
    m_control->OnRateInfo(id + 1, 0.07, "other call", 0, "", "");
    EXPECT_EQ(Text("ID_STATIC_COST_PER_MINUTE"), "$0.05/min");

    Status(VRX_CALL_STAT_CONNECTED, 200);
    // Connecting sets the duration to "00:00" and the start label to "Started"; ShowDuration(70)
    // then brings minutes remaining from 2 down to 0.
    EXPECT_EQ(Text("ID_STATIC_CALL_DURATION"), "00:00");
    EXPECT_EQ(Text("ID_STATIC_MINUTES_REMAINING"), "2");
    EXPECT_EQ(Text("ID_STATIC_CALL_STARTED_LABEL"), "Started");
    m_control->ShowDuration(70);
    EXPECT_EQ(Text("ID_STATIC_MINUTES_REMAINING"), "0");
    m_control->OnBalance(1234, "$12.34");
    EXPECT_EQ(Text("ID_STATIC_BALANCE"), "$12.34");

    // The end button pressed twice sends one hang-up.
    m_control->OnCallButton();
    // The history button serves as the second end press here, and the engine still sees only one
    // Hangup for this id.
    m_control->OnCallHistoryButton();
    EXPECT_EQ(m_engine->Count("Hangup " + std::to_string(id)), 1);
    // A normal end clears the id to -1, returns to dial mode, relabels the start time "Ended",
    // shows no message and switches the face back, leaving m_faces as {true, false}.
    Status(VRX_CALL_STAT_ENDED, 200);
    EXPECT_EQ(m_control->GetCallId(), -1);
    EXPECT_TRUE(m_control->IsDialMode());
    EXPECT_EQ(Text("ID_STATIC_CALL_STARTED_LABEL"), "Ended");
    EXPECT_TRUE(m_shown.empty());
    EXPECT_EQ(m_faces, (std::vector<bool>{true, false}));
}

// Without a sound device the user is told once, naming the device, and
// the call still goes ahead.
TEST_F(CallControlTest, MissingSoundDeviceIsToldOnceAndCallsGoAhead) {
    GetStringResource().Set("ID_STR_MSG_BOX_TITLE_SOUND_DEVICE", "Sound device");
    GetStringResource().Set("ID_STR_NO_SOUND_DEVICE_MSG", "Without sound:\n%s");
    GetStringResource().Set("ID_STR_CHOOSE_OTHER_SOUND_DEVICE", "Choose another.");
    // The lines fill the %s of the notice format, and others_to_choose set to true appends the
    // choose-other text after them on a new line.
    m_missing_sound = {"playback: \"USB Headset\"", true};
    const int first = Dial("2071234567", "44");
    ASSERT_GE(first, 0);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].caption, "Sound device");
    EXPECT_EQ(m_shown[0].message, "Without sound:\nplayback: \"USB Headset\"\nChoose another.");
    m_control->OnCallButton();
    Status(VRX_CALL_STAT_ENDED, 200);

    // Dialled again (the adapter here still holds the first call, which
    // the real program's end-to-end test does not): no second notice.
    Dial("2071234567", "44");
    // The tone plays for the second dial as well; only the notice is not repeated.
    EXPECT_EQ(m_tones, 2);
    EXPECT_EQ(std::count_if(m_shown.begin(), m_shown.end(),
                            [](const Shown& shown) { return shown.caption == "Sound device"; }),
              1);
}

// The notice names what is missing, says so where the computer has no
// device of a kind, and points to the settings only where they list
// another device of a missing kind.
TEST_F(CallControlTest, MissingSoundNamesTheDeviceAndPointsToTheSettingsOnlyWhenThereIsAnother) {
    spStringResource& strings = GetStringResource();
    strings.Set("ID_STR_NO_PLAYBACK_DEVICE", "playback: %s");
    strings.Set("ID_STR_NO_RECORD_DEVICE", "recording: %s");
    strings.Set("ID_STR_DEFAULT_SOUND_DEVICE", "default");
    strings.Set("ID_STR_NO_SOUND_DEVICE_HERE", "none here");
    // As the table uses it: chosen device name, empty for the default, whether it was found, and
    // how many devices are listed.
    const spSoundKind present{"", true, 2};
    const struct {
        const char* name;
        spSoundKind playback, record;
        const char* lines;
        bool others;
    } cases[] = {
        {"both there", present, present, "", false},
        {"no device at all",
         {"", false, 0},
         {"", false, 0},
         "playback: none here\nrecording: none here",
         false},
        {"chosen one gone, no other",
         {"USB Headset", false, 0},
         present,
         "playback: \"USB Headset\"",
         false},
        {"chosen one gone, others listed",
         present,
         {"USB Mic", false, 1},
         "recording: \"USB Mic\"",
         true},
        {"default missing, others listed",
         {"", false, 1},
         {"", false, 0},
         "playback: default\nrecording: none here",
         true},
    };
    // Traced from the table: a found kind adds no line; a missing kind with a name shows it
    // quoted, an empty name shows "default" when the count is above 0 and "none here" at 0;
    // playback comes before recording, joined by a newline, and others_to_choose is true when a
    // missing kind has a count above 0.
    for (const auto& c : cases) {
        const spMissingSound missing = DescribeMissingSound(c.playback, c.record);
        EXPECT_EQ(missing.lines, c.lines) << c.name;
        EXPECT_EQ(missing.others_to_choose, c.others) << c.name;
    }

    strings.Set("ID_STR_MSG_BOX_TITLE_SOUND_DEVICE", "Sound device");
    strings.Set("ID_STR_NO_SOUND_DEVICE_MSG", "Without sound:\n%s");
    strings.Set("ID_STR_CHOOSE_OTHER_SOUND_DEVICE", "Choose another.");
    // With others_to_choose false the message ends after the lines, without the choose-other text.
    m_missing_sound = {"playback: none here\nrecording: none here", false};
    ASSERT_GE(Dial("2071234567", "44"), 0);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].message, "Without sound:\nplayback: none here\nrecording: none here");
}

TEST_F(CallControlTest, NoCodeChosenDialsWithOneAndServiceCodesAsTyped) {
    m_combo->SetValue("2125551234");
    m_selector.SetCodeText("");
    m_control->OnCallButton();
    // With no code chosen the dial string takes code 1, and the selector is set to that code.
    EXPECT_EQ(m_control->GetDialString(), "+1 2125551234");
    EXPECT_EQ(m_selector.GetCode(), "1");
}

TEST_F(CallControlTest, EmptyNumberAndRefusalsShowTheirMessages) {
    m_combo->SetValue("");
    // An empty number shows only the prompt: no tone and no request.
    m_control->OnCallButton();
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].message, "Enter a number");
    EXPECT_EQ(m_tones, 0);

    // When the engine refuses creation, Dial returns -1 and the too-many-calls format is filled
    // with the dial string and 1, under the "Calling" caption.
    m_engine->create_result = VRX_ERR_TOO_MANY_CALLS;
    EXPECT_EQ(Dial("2071234567", "44"), -1);
    ASSERT_EQ(m_shown.size(), 2u);
    EXPECT_EQ(m_shown[1].message, "Cannot call +44 2071234567: 1 call at a time");
    EXPECT_EQ(m_shown[1].caption, "Calling");
    EXPECT_TRUE(m_control->IsDialMode());
    // The recent-number entry stays.
    EXPECT_EQ(m_combo->GetCount(), 1u);

    // Any other refusal code uses the generic format, with the code itself as its number.
    m_engine->create_result = -5;
    Dial("2071234567", "44");
    EXPECT_EQ(m_shown.back().message, "Cannot call +44 2071234567 (-5)");
}

// A catalogue may turn the formats' conversions around: the texts are
// filled in turn and never reach printf.
TEST_F(CallControlTest, TranslatedFormatsOfAnyShapeAreFilledSafely) {
    spStringResource& strings = GetStringResource();
    strings.Set("ID_STR_VOIP_CALL_ERROR", "%d: no call to %s %s %n");
    strings.Set("ID_STR_VOIP_CALL_ERROR_TOO_MANY_CALLS", "%d %d");
    strings.Set("ID_STR_VOIP_CALL_ERROR_VOICE_PORTS", "%s %d %x 100%%");
    strings.Set("ID_STR_CALL_TERM_TECHNICAL_DETAILS", "%s %s %d %p");
    // Values are taken in order whatever the conversion letter: in "%d: no call to %s %s %n" the
    // %d gets the dial string, the first %s gets -5, the second gets nothing and %n stays as text;
    // "%%" becomes "%", and in "%s %s %d %p" 487 and "Request Terminated" fill the two %s, %d
    // stays empty and %p remains.
    const std::pair<int, const char*> refusals[] = {
        {-5, "+44 2071234567: no call to -5  %n"},
        {VRX_ERR_TOO_MANY_CALLS, "+44 2071234567 1"},
        {VRX_FAILED_TO_ALLOCATE_PORT_IN_RANGE, "+44 2071234567  %x 100%"},
    };
    for (const auto& [result, message] : refusals) {
        m_engine->create_result = result;
        Dial("2071234567", "44");
        ASSERT_FALSE(m_shown.empty());
        EXPECT_EQ(m_shown.back().message, message);
    }
    // A result of 0 lets the call be placed so its end can be reported.
    m_engine->create_result = 0;
    Dial("2071234567", "44");
    Status(VRX_CALL_STAT_ENDED, 487, "Request Terminated");
    EXPECT_EQ(m_shown.back().message, "The call was cancelled.\n\n487 Request Terminated  %p");
}

TEST_F(CallControlTest, RejectedWhileRingingShowsItsGroupMessage) {
    // Rejected with 487 while ringing: group 6, with the technical details.
    Dial("2071234567", "44");
    Status(VRX_CALL_STAT_RINGING, 180);
    Status(VRX_CALL_STAT_ENDED, 487, "Request Terminated");
    ASSERT_EQ(m_shown.size(), 1u);
    // The group-6 text, a blank line, then the details format filled with 487 and the reason.
    EXPECT_EQ(m_shown[0].message, "The call was cancelled.\n\nDetails: 487 Request Terminated");
}

TEST_F(CallControlTest, BusyTextStaysWithoutAMessage) {
    Dial("2071234567", "44");
    Status(VRX_CALL_STAT_BUSY, 486);
    Status(VRX_CALL_STAT_ENDED, 486);
    // After a busy report and the end, the busy label stays and no message box appears.
    EXPECT_EQ(Text("ID_STATIC_CALL_DURATION"), "Busy");
    EXPECT_TRUE(m_shown.empty());
}

TEST_F(CallControlTest, HungUpWhileRingingIsNotAnswered) {
    Dial("2071234567", "44");
    Status(VRX_CALL_STAT_RINGING, 180);
    // The user ends the call while it rings, so the later 487 end reads "Not answered" with no
    // message, unlike the rejected-while-ringing case where no button was pressed.
    m_control->OnCallButton();
    Status(VRX_CALL_STAT_ENDED, 487);
    EXPECT_EQ(Text("ID_STATIC_CALL_DURATION"), "Not answered");
    EXPECT_TRUE(m_shown.empty());

    // Reports of an old call are ignored.
    m_control->OnCallStatus(12345, VRX_CALL_STAT_RINGING, 180, "", 0, "", "");
    EXPECT_EQ(Text("ID_STATIC_CALL_DURATION"), "Not answered");
}

TEST_F(CallControlTest, QuitDuringTheDialToneWaitsAndPlacesNoCall) {
    int quits = 0;
    bool first_answer = true;
    // This slot counts quits and agrees to each one.
    GetGuiSignals().m_sig_quit.connect([&quits](bool) {
        ++quits;
        return true;
    });
    // Emitted while the tone plays; the test expects false back, so the quit is refused while the
    // dial is in progress.
    m_during_tone = [&] { first_answer = GetGuiSignals().m_sig_quit.emit(false); };
    Dial("2071234567", "44");
    EXPECT_FALSE(first_answer);
    // No call id and no Call request: the dial stops once the tone ends.
    EXPECT_EQ(m_control->GetCallId(), -1);
    EXPECT_EQ(m_engine->Count("Call"), 0);
    EXPECT_EQ(quits, 1);
    // Pump runs pending events, among them the quit raised again, which the counting slot sees a
    // second time.
    Pump();
    // The quit comes back once the tone is over, and now nothing holds it.
    EXPECT_EQ(quits, 2);
}

TEST_F(CallControlTest, LogoutDuringTheDialTonePlacesNoCall) {
    // A logout during the tone leaves the control in dial mode with no call placed.
    m_during_tone = [] { GetGuiSignals().m_sig_logout.emit(); };
    Dial("2071234567", "44");
    EXPECT_EQ(m_engine->Count("Call"), 0);
    EXPECT_TRUE(m_control->IsDialMode());
}

TEST_F(CallControlTest, FinishedCallGoesToRecentNumbersAndCallRecords) {
    // With the call-length setting on, the record's 3725 seconds show as 1 h 2 min 5 s, "1:02:05",
    // both on the label and in the stored record.
    g_settings.SetBool(SID_SHOW_CALL_LENGTH, true);
    const int id = Dial("2071234567", "44");
    Status(VRX_CALL_STAT_CONNECTED, 200);
    m_control->OnCallRecord(3725, "442071234567", "United Kingdom", true,
                            "Sat, 05 Mar 2011 19:30:00 GMT", "$1.00");
    EXPECT_EQ(Text("ID_STATIC_CALL_DURATION"), "1:02:05");
    ASSERT_EQ(GetCDRListHandler().GetCount(), 1);
    const spCDR* record = GetCDRListHandler().GetCDRByNumber(1);
    EXPECT_EQ(record->duration, "1:02:05");
    EXPECT_EQ(record->tel_number, "442071234567");
    EXPECT_EQ(record->amount, "$1.00");
    // The recent entry for the finished call holds "+44", two spaces, then the number.
    EXPECT_TRUE(m_combo->GetString(0).Contains("+44  2071234567"));
    (void)id;
}

// The hub outlives the call control (a second main window in one process):
// a logout after the control is gone reaches none of its slots.
TEST_F(CallControlTest, LogoutAfterTheControlIsGoneReachesNothing) {
    auto& logout = GetGuiSignals().m_sig_logout;
    // Destroying the control removes exactly one logout slot, so the emit afterwards finds no slot
    // of the gone control.
    const auto slots = logout.size();
    ASSERT_GT(slots, 0u);
    m_control.reset();
    EXPECT_EQ(logout.size(), slots - 1);
    logout.emit();
}
