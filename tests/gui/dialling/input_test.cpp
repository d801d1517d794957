/*
 * Tests the dialling inputs on a hand-built frame. It covers the country code selector (sorted
 * list, type-ahead, code parsing) and the number box handler, whose history of dialled numbers and
 * recent calls is kept in the settings store. It also checks the routing of pad and hub digits to
 * the box the dialler style uses. SetUp creates the settings config, store and brand file before
 * building the controls; TearDown undoes them along with the country table, strings and signal
 * hub, so tests share no state. The handlers find their controls by XRC id on the frame, so a
 * control must exist when Init is called.
 */
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brand/global_settings.h"
#include "core/country_codes.h"
#include "core/gui_signals.h"
#include "core/string_resource.h"
#include "gui_env.h"
#include "input/country_code_selector.h"
#include "input/input_box_handler.h"
#include "settings/setting_schema.h"
#include "settings/settings_config.h"
#include "settings/settings_store.h"
#include "temp_home.h"
#include "wx_printers.h"

namespace {

// A frame holding the main window's number box, text field, country box and
// pad buttons under their layout ids.
class InputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The settings config must exist before g_settings.Init reads the definition table.
        // m_table is a copy of g_setting_defs, so the store is handed the fixture's own array.
        CreateSettingsConfig("Test Phone", "Test Vendor", m_home.Files());
        ASSERT_TRUE(g_settings.Init(m_table.data()));
        m_home.LoadBrand(
            {{"APP_NAME", "Test Phone"},
             {"DIAL_PAD_LETTER_MAPPING", "abc:2 def:3 ghi:4 jkl:5 mno:6 pqrs:7 tuv:8 wxyz:9"},
             {"DEFAULT_COUNTRY_CODE", "1"},
             {"DEFAULT_COUNTRY", "United States"},
             {"COUNTRY_CHOICE", "1"},
             {"DIALER_TYPE", "full"},
             {"KEYPAD", "true"}});
        m_frame = new wxFrame(nullptr, wxID_ANY, "test", wxPoint(20, 20), wxSize(400, 300));
        m_combo = new wxComboBox(m_frame, XRCID("ID_COMBOBOX_INPUT_BOX"), "", wxPoint(0, 0));
        m_country = new wxComboBox(m_frame, XRCID("ID_COMBOBOX_COUNTRY_CODE"), "", wxPoint(0, 40));
        m_text = new wxTextCtrl(m_frame, XRCID("ID_TEXTCTRL_INPUT_BOX"), "", wxPoint(0, 80));
        new wxButton(m_frame, XRCID("ID_BITMAPBUTTON_5"), "5", wxPoint(0, 120));
        new wxButton(m_frame, XRCID("ID_BITMAPBUTTON_POUND"), "#", wxPoint(60, 120));
        m_frame->Show();
        Pump();
    }
    void TearDown() override {
        m_frame->Destroy();
        Pump(std::chrono::milliseconds(5));
        SetCountryCodeTable({});
        DeleteStringResource();
        DeleteGuiSignals();
        g_settings.Reset();
        DestroySettingsConfig();
    }
    // Keys are numbered from 001 in the order given, so entry 0 goes to ID_COUNTRY_NAME_001.
    // FromUTF8 keeps names such as Åland intact.
    void Countries(std::vector<const char*> entries) {
        for (size_t i = 0; i < entries.size(); ++i) {
            GetStringResource().Set(wxString::Format("ID_COUNTRY_NAME_%03d", int(i + 1)),
                                    wxString::FromUTF8(entries[i]));
        }
    }
    std::vector<wxString> Items() const {
        std::vector<wxString> items;
        for (unsigned i = 0; i < m_combo->GetCount(); ++i) items.push_back(m_combo->GetString(i));
        return items;
    }
    // SetSelection alone raises no event, so the combobox event a user choice would send is built
    // and sent by hand, then pumped so deferred handlers finish.
    void Select(wxComboBox* box, int index) {
        box->SetSelection(index);
        wxCommandEvent event(wxEVT_COMBOBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(index);
        event.SetString(box->GetString(index));
        box->GetEventHandler()->ProcessEvent(event);
        Pump();
    }
    // Returns whether a handler processed the key, so a swallowed key gives true.
    bool Key(wxComboBox* box, wxEventType type, int key) {
        wxKeyEvent event(type);
        event.m_keyCode = key;
        event.m_uniChar = key;
        event.SetEventObject(box);
        return box->GetEventHandler()->ProcessEvent(event);
    }

    TempHome m_home;
    std::array<spSettingDef, kSettingCount + 1> m_table = g_setting_defs;
    wxFrame* m_frame = nullptr;
    wxComboBox* m_combo = nullptr;
    wxComboBox* m_country = nullptr;
    wxTextCtrl* m_text = nullptr;
};

}  // namespace

TEST_F(InputTest, CountryListIsSortedByFoldedNameAndTypeAheadTakesTheFirstInitial) {
    // Five entries give four countries, because ALBANIA folds to the same name as Albania and is
    // dropped. Sorted by folded name, Åland comes before Albania (a-l-a before a-l-b), which puts
    // Zambia at index 3.
    Countries({"Zambia (260)", "Åland Islands (358)", "Albania (355)", "ALBANIA (355)",
               "United Kingdom (44)"});
    spCountryCodeSelector selector;
    ASSERT_TRUE(selector.Init(m_frame));
    ASSERT_EQ(selector.GetCount(), 4);
    EXPECT_EQ(selector.GetCountryName(0), wxString::FromUTF8("Åland Islands"));
    EXPECT_EQ(selector.GetCountryName(1), "Albania");
    EXPECT_EQ(selector.GetCodeDigits(3), "260");
    // The box starts on the brand's DEFAULT_COUNTRY_CODE of 1.
    EXPECT_EQ(m_country->GetValue(), "1");
    EXPECT_TRUE(IsValidCountryCode("44"));
    // A leading zero is accepted, so 044 matches 44. The code 999 is not in the table, and the
    // empty code is rejected.
    EXPECT_TRUE(IsValidCountryCode("044"));
    EXPECT_FALSE(IsValidCountryCode("999"));
    EXPECT_FALSE(IsValidCountryCode(""));
    EXPECT_EQ(selector.GetCountryNameByCode("358"), wxString::FromUTF8("Åland Islands"));
    EXPECT_EQ(selector.GetCountryNameByCode("7"), "");

    // Letters pick the first item whose own first letter matches and never
    // reach the box as text; punctuation is swallowed; digits pass.
    Key(m_country, wxEVT_KEY_DOWN, 'A');
    // Only the char event moves the choice. The letter a lands on Albania (355), not Åland,
    // because type-ahead compares each item's own first letter.
    Key(m_country, wxEVT_CHAR, 'a');
    Key(m_country, wxEVT_KEY_UP, 'A');
    EXPECT_EQ(m_country->GetValue(), "355");
    Key(m_country, wxEVT_CHAR, 'z');
    EXPECT_EQ(m_country->GetValue(), "260");
    // A swallowed punctuation key still reports as handled and leaves the value at 260.
    EXPECT_TRUE(Key(m_country, wxEVT_CHAR, '-'));
    EXPECT_EQ(m_country->GetValue(), "260");
    // A type-ahead choice is no choice by the user.
    EXPECT_EQ(selector.GetSelectedCountryName(), "");
    // United States is not in the list; its name matches the brand's DEFAULT_COUNTRY for the code
    // 1.
    selector.SetCodeText("1");
    EXPECT_EQ(selector.GetSelectedCountryName(), "United States");
}

TEST_F(InputTest, ChoosingAnItemLeavesItsDigitsAndNamesTheCountry) {
    // Sorted, United Kingdom is item 0 and Zambia item 1.
    Countries({"Zambia (260)", "United Kingdom (44)"});
    spCountryCodeSelector selector;
    ASSERT_TRUE(selector.Init(m_frame));
    // Choosing item 0 leaves only its code digits in the box, not the name.
    Select(m_country, 0);
    EXPECT_EQ(m_country->GetValue(), "44");
    EXPECT_EQ(selector.GetCode(), "44");
    EXPECT_EQ(selector.GetSelectedCountryName(), "United Kingdom");
    // A code from the hub counts as no user choice, so the selected name clears. Non-digits are
    // stripped, so +4-4 becomes 44.
    GetGuiSignals().m_sig_country_code.emit("260");
    EXPECT_EQ(selector.GetSelectedCountryName(), "");
    GetGuiSignals().m_sig_country_code.emit("+4-4");
    EXPECT_EQ(selector.GetCode(), "44");
}

// Real keys: the country box answers the keyboard as a text field does.
// Ctrl+A selects the whole code, a letter alone still jumps to a country,
// and leaving the box leaves nothing of it highlighted beside the number.
TEST_F(InputTest, CountryBoxTakesCtrlAAndLeavesNoSelectionBehind) {
    Countries({"United Kingdom (44)", "Zambia (260)"});
    spCountryCodeSelector selector;
    ASSERT_TRUE(selector.Init(m_frame));
    selector.SetCodeText("44");
    // The simulator sends real key events through the display, whereas Key calls the handler
    // directly.
    wxUIActionSimulator keys;
    // Without a window manager the keys go to the window under the pointer.
    keys.MouseMove(m_country->GetScreenRect().GetLeftTop() + wxPoint(5, 5));
    m_country->SetFocus();
    m_country->SetInsertionPointEnd();
    Pump(std::chrono::milliseconds(100));
    const auto selection = [this] {
        long from = 0;
        long to = 0;
        m_country->GetSelection(&from, &to);
        return std::make_pair(from, to);
    };
    // Precondition: the caret sits at the end of 44 with nothing selected.
    ASSERT_EQ(selection().first, selection().second);
    keys.Char('a', wxMOD_CONTROL);
    Pump(std::chrono::milliseconds(100));
    // Ctrl+A must select from 0 to 2, the whole two-digit code.
    EXPECT_EQ(selection(), std::make_pair(0L, 2L));
    keys.Char('z');
    Pump(std::chrono::milliseconds(100));
    EXPECT_EQ(m_country->GetValue(), "260");
    // Select everything, then move the focus to the number box; the country box must drop its
    // selection once it loses the focus.
    m_country->SelectAll();
    m_combo->SetFocus();
    Pump(std::chrono::milliseconds(100));
    EXPECT_EQ(selection().first, selection().second) << "the focus has gone to the number";
}

TEST_F(InputTest, SelectorWithoutItsBoxAnswersEmpty) {
    spCountryCodeSelector selector;
    // Destroying the country box makes Init fail, after which the selector answers empty and no
    // code is valid.
    m_country->Destroy();
    EXPECT_FALSE(selector.Init(m_frame));
    EXPECT_EQ(selector.GetCode(), "");
    EXPECT_EQ(selector.GetSelectedCountryName(), "");
    EXPECT_FALSE(IsValidCountryCode("1"));
}

TEST_F(InputTest, DialledNumbersKeepContactNamesAndSurviveARestart) {
    // History must be saved for it to outlive the handler, and the list keeps at most 3 entries.
    g_settings.SetBool(SID_SAVE_CALL_HISTORY, true);
    g_settings.SetInt(SID_RECENT_NUMBER_DROPDOWN_SIZE, 3);
    {
        spInputBoxHandler box;
        ASSERT_TRUE(box.Init(m_frame));
        box.AddDialledNumber("+44 2071234567", "Office");
        EXPECT_TRUE(box.AddDialledNumber("+1 5551234", ""));
        // The same digits with other spacing replace the first entry. It moves to the top with the
        // new spacing and keeps the contact name Office, joined by two spaces, a bar and two
        // spaces.
        EXPECT_TRUE(box.AddDialledNumber("+44 207 123 4567", ""));
        EXPECT_EQ(Items(), (std::vector<wxString>{"+44 207 123 4567  |  Office", "+1 5551234"}));
        // *86 and 911 return false yet are still listed, making three rows; adding a number never
        // fills the box's text.
        EXPECT_FALSE(box.AddDialledNumber("*86", ""));
        EXPECT_FALSE(box.AddDialledNumber("911", ""));
        EXPECT_EQ(Items().size(), 3u);
        EXPECT_EQ(m_combo->GetValue(), "");
    }
    // A cleared combo and a fresh handler show what the next run gets. The list comes back from
    // the settings newest first, and +1 5551234, the oldest of four numbers, is dropped by the
    // size of 3.
    m_combo->Clear();
    spInputBoxHandler again;
    ASSERT_TRUE(again.Init(m_frame));
    EXPECT_EQ(Items(), (std::vector<wxString>{"911", "*86", "+44 207 123 4567  |  Office"}));
}

TEST_F(InputTest, ListOfSizeZeroHoldsOnlyTheLastNumber) {
    // A size of 0 still keeps one entry, so each new number replaces the last.
    g_settings.SetInt(SID_RECENT_NUMBER_DROPDOWN_SIZE, 0);
    spInputBoxHandler box;
    ASSERT_TRUE(box.Init(m_frame));
    box.AddDialledNumber("+1 111", "");
    box.AddDialledNumber("+1 222", "");
    EXPECT_EQ(Items(), (std::vector<wxString>{"+1 222"}));
}

TEST_F(InputTest, RecentCallsReplaceShortEntriesAndFillTheBoxOnSelection) {
    Countries({"United Kingdom (44)"});
    spCountryCodeSelector selector;
    ASSERT_TRUE(selector.Init(m_frame));
    g_settings.SetBool(SID_SHOW_CALL_LENGTH, true);
    g_settings.SetBool(SID_SAVE_CALL_HISTORY, true);
    spInputBoxHandler box;
    ASSERT_TRUE(box.Init(m_frame));
    // The second call to the same number replaces the first, shorter entry instead of adding a
    // row.
    box.AddRecentCall("2071234567", "UK", "44", 0, "00:00", "", "");
    box.AddRecentCall("2071234567", "United Kingdom", "44", 65, "01:05",
                      "Sat, 05 Mar 2011 19:30:00 GMT", "$0.12");
    ASSERT_EQ(Items().size(), 1u);
    // The row is padded into columns: time, length, country name widened to a fixed width, +code
    // and number, cost. The expected time is 65 seconds, the call's length, before the one given,
    // shown to the minute.
    EXPECT_EQ(
        Items()[0],
        " 05 Mar 2011 19:28 GMT | 01:05 | United Kingdom            | +44  2071234567 | $0.12");
    wxString stored;
    // The newest row is also saved under SID_RECENT_NUMBER_FIRST, so clearing must reset that
    // setting too.
    g_settings.GetString(SID_RECENT_NUMBER_FIRST, stored, false);
    EXPECT_EQ(stored, Items()[0]);

    // The selector is set to another code first, which shows that choosing the row puts 44 back
    // and leaves only the number in the box.
    selector.SetCodeText("1");
    Select(m_combo, 0);
    EXPECT_EQ(m_combo->GetValue(), "2071234567");
    EXPECT_EQ(selector.GetCode(), "44");

    // Clearing empties both the drop-down and the saved first entry.
    box.ClearRecentNumbers();
    EXPECT_TRUE(Items().empty());
    g_settings.GetString(SID_RECENT_NUMBER_FIRST, stored, false);
    EXPECT_EQ(stored, "");
}

TEST_F(InputTest, ChoosingADialledNumberWithAKnownCodeSplitsIt) {
    Countries({"United Kingdom (44)"});
    spCountryCodeSelector selector;
    ASSERT_TRUE(selector.Init(m_frame));
    spInputBoxHandler box;
    ASSERT_TRUE(box.Init(m_frame));
    box.AddDialledNumber("+44 2071234567", "");
    // New entries go on top, so +99 123 is item 0 and +44 2071234567 item 1.
    box.AddDialledNumber("+99 123", "");
    Select(m_combo, 1);
    EXPECT_EQ(m_combo->GetValue(), "2071234567");
    EXPECT_EQ(selector.GetCode(), "44");
    // 99 is no known code, so the whole entry stays in the box unsplit.
    Select(m_combo, 0);
    EXPECT_EQ(m_combo->GetValue(), "+99 123");
}

// The digits of the pad and the hub reach the number box of the style: the
// drop-down, or the plain field of the minimal style without keypad. The
// other box takes none: it stays hidden, and a digit (with the focus that
// comes with it) there would be lost to the user.
TEST_F(InputTest, DigitsFromThePadAndTheHubReachTheBoxOfTheStyle) {
    // Each round builds its own handlers and connects, then disconnects, its own digit listener,
    // so one style's digits are not heard in the other.
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain);
        GetGlobalSettings()->Set("DIALER_TYPE", plain ? "minimal" : "full");
        GetGlobalSettings()->Set("KEYPAD", plain ? "false" : "true");
        spInputBoxHandler box;
        spInputTextboxHandler text;
        spDialPadHandler pad;
        ASSERT_TRUE(box.Init(m_frame));
        ASSERT_TRUE(text.Init(m_frame));
        pad.Init(m_frame);
        std::string heard;
        sigc::connection listen =
            GetGuiSignals().m_sig_digit.connect([&heard](char c) { heard += c; });

        // With the caret at the end of 12, the pad's digits append, giving 125# in the full style.
        m_combo->SetValue("12");
        m_combo->SetInsertionPointEnd();
        m_text->ChangeValue("");
        for (const char* id : {"ID_BITMAPBUTTON_5", "ID_BITMAPBUTTON_POUND"}) {
            // Clicks are sent straight to each button's event handler, without a mouse.
            wxCommandEvent click(wxEVT_BUTTON, XRCID(id));
            m_frame->FindWindow(XRCID(id))->GetEventHandler()->ProcessEvent(click);
        }
        // Each click reaches the hub once, in both styles.
        EXPECT_EQ(heard, "5#");
        EXPECT_EQ(m_combo->GetValue(), plain ? "12" : "125#");
        EXPECT_EQ(m_text->GetValue(), plain ? "5#" : "");
        EXPECT_EQ(box.GetNumber(), plain ? "12" : "125#");
        EXPECT_EQ(text.GetNumber(), plain ? "5#" : "");
        text.Clear();
        EXPECT_EQ(text.GetNumber(), "");
        listen.disconnect();
    }
    EXPECT_EQ(spDialPadHandler::DigitOfButton(XRCID("ID_BITMAPBUTTON_STAR")), '*');
    // An id that is no pad button gives 0.
    EXPECT_EQ(spDialPadHandler::DigitOfButton(wxID_OK), 0);
}
