/*
 * Drives spKeyFilter::Decide with built key events and checks the action it returns: the signal to
 * raise, the digit, the dial-pad button to press or release, and whether the event is consumed.
 * The table test turns each Row into an spKeyInput through Input and uses a new filter per row.
 * The later tests reuse the fixture's m_filter across calls, because login keys arm on one event
 * and fire on a later one. SetUp loads a brand letter mapping before each test, and the letter
 * rows depend on it.
 */
#include <gtest/gtest.h>

#include "wx_printers.h"

#include <vector>

#include "dialling/key_filter.h"
#include "temp_home.h"

namespace {

using Kind = spKeyKind;
using Sig = spKeySignal;

// One expected decision. The first six fields describe the event and the rest the expected action,
// where 0 and "" mean no digit and no button.
struct Row {
    const char* what;
    Kind kind;
    int key;
    const char* modifiers;  // any of "a" (Alt), "c" (Control), "s" (Shift)
    const char* screen;
    const char* style;  // "full", "minimal", "minimal+keypad"
    Sig signal;
    char digit;
    const char* press;
    const char* release;
    bool consume;
};

// Modifier letters are tested by containment, so "ac" sets both alt and control. Style
// "minimal+keypad" sets both minimal and keypad, while "full" sets neither.
spKeyInput Input(const Row& row) {
    spKeyInput in;
    in.kind = row.kind;
    in.key_code = row.key;
    const wxString modifiers = row.modifiers;
    in.alt = modifiers.Contains("a");
    in.control = modifiers.Contains("c");
    in.shift = modifiers.Contains("s");
    in.screen = row.screen;
    // top_is_main is set only for the dial, call details and main screens. Rows on other screens,
    // such as "digit in settings", depend on it being false.
    in.top_is_main =
        in.screen == "DialScreen" || in.screen == "CallDetailsScreen" || in.screen == "MainScreen";
    const wxString style = row.style;
    in.minimal = style.StartsWith("minimal");
    in.keypad = style.EndsWith("+keypad");
    return in;
}

class KeyFilterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // With this mapping E maps to 3. That is why the "letter full" and "letter keypad" rows
        // expect '3' and button 3, while plain minimal style passes the letter 'E' itself.
        m_home.LoadBrand(
            {{"DIAL_PAD_LETTER_MAPPING", "abc:2 def:3 ghi:4 jkl:5 mno:6 pqrs:7 tuv:8 wxyz:9"}});
    }
    TempHome m_home;
    spKeyFilter m_filter;
};

}  // namespace

TEST_F(KeyFilterTest, DecisionsByScreenKeyModifiersAndStyle) {
    // The rows show these rules. Alt hot keys act only in minimal style, on key down and up but
    // not char events, and also with Control added. Digits press their button on down and release
    // it on up in full style. Shift+3 and Shift+8 give '#' and '*'. Enter and Escape close a
    // screen without consuming the event, and only in minimal style.
    const Kind D = Kind::kDown, U = Kind::kUp, C = Kind::kChar;
    const Row rows[] = {
        {"Alt alone", D, WXK_ALT, "a", "DialScreen", "minimal", Sig::kNone, 0, "", "", false},
        {"Control alone", D, WXK_CONTROL, "c", "DialScreen", "full", Sig::kNone, 0, "", "", false},
        {"Alt+D dials, down", D, 'D', "a", "DialScreen", "minimal", Sig::kHotKeyDial, 0, "", "",
         true},
        {"Alt+D dials, up", U, 'D', "a", "DialScreen", "minimal", Sig::kHotKeyDial, 0, "", "",
         true},
        {"Alt+d either case", D, 'd', "a", "DialScreen", "minimal", Sig::kHotKeyDial, 0, "", "",
         true},
        {"Alt+D char event", C, 'D', "a", "DialScreen", "minimal", Sig::kNone, 0, "", "", false},
        {"Alt+D full style", D, 'D', "a", "DialScreen", "full", Sig::kNone, 0, "", "", false},
        {"Control+Alt+D", D, 'D', "ac", "DialScreen", "minimal", Sig::kHotKeyDial, 0, "", "", true},
        {"Control+D", D, 'D', "c", "DialScreen", "minimal", Sig::kNone, 0, "", "", false},
        {"Alt+C history", D, 'C', "a", "DialScreen", "minimal", Sig::kHotKeyCallHistory, 0, "", "",
         true},
        {"Alt+E end call", D, 'E', "a", "CallDetailsScreen", "minimal", Sig::kHotKeyEndCall, 0, "",
         "", true},
        {"Alt+E on dial screen", D, 'E', "a", "DialScreen", "minimal", Sig::kNone, 0, "", "",
         false},
        {"Alt+K closes About", D, 'K', "a", "AboutScreen", "minimal", Sig::kCloseScreen, 0, "", "",
         true},
        {"Alt+K closes countries", U, 'k', "a", "CountryCodesScreen", "minimal", Sig::kCloseScreen,
         0, "", "", true},
        {"Alt+K settings", D, 'K', "a", "SettingsScreen", "minimal", Sig::kNone, 0, "", "", false},
        {"Alt+5 main full", D, '5', "a", "DialScreen", "full", Sig::kNone, 0, "", "", false},
        {"Control+5 main", D, '5', "c", "DialScreen", "minimal+keypad", Sig::kNone, 0, "", "",
         false},
        {"digit full", D, '5', "", "DialScreen", "full", Sig::kDigit, '5', "ID_BITMAPBUTTON_5", "",
         true},
        {"digit full up", U, '5', "", "DialScreen", "full", Sig::kNone, 0, "", "ID_BITMAPBUTTON_5",
         true},
        {"digit char event", C, '5', "", "DialScreen", "full", Sig::kNone, 0, "", "", false},
        {"Shift+2", D, '2', "s", "DialScreen", "full", Sig::kNone, 0, "", "", false},
        {"Shift+3", D, '3', "s", "DialScreen", "full", Sig::kDigit, '#', "ID_BITMAPBUTTON_POUND",
         "", true},
        {"Shift+8", D, '8', "s", "DialScreen", "full", Sig::kDigit, '*', "ID_BITMAPBUTTON_STAR", "",
         true},
        {"star key", D, '*', "", "DialScreen", "full", Sig::kDigit, '*', "ID_BITMAPBUTTON_STAR", "",
         true},
        {"keypad 7", D, WXK_NUMPAD7, "", "DialScreen", "full", Sig::kDigit, '7',
         "ID_BITMAPBUTTON_7", "", true},
        {"keypad *", D, WXK_NUMPAD_MULTIPLY, "", "DialScreen", "full", Sig::kDigit, '*',
         "ID_BITMAPBUTTON_STAR", "", true},
        {"letter full", D, 'E', "", "DialScreen", "full", Sig::kDigit, '3', "ID_BITMAPBUTTON_3", "",
         true},
        {"letter keypad", D, 'E', "", "DialScreen", "minimal+keypad", Sig::kDigit, '3',
         "ID_BITMAPBUTTON_3", "", true},
        {"letter minimal", D, 'E', "", "DialScreen", "minimal", Sig::kDigit, 'E', "", "", true},
        {"letter minimal up", U, 'E', "", "DialScreen", "minimal", Sig::kNone, 0, "", "", true},
        {"digit minimal", D, '9', "", "DialScreen", "minimal", Sig::kDigit, '9', "", "", true},
        {"digit in settings", D, '5', "", "SettingsScreen", "full", Sig::kNone, 0, "", "", false},
        {"Enter closes About", D, WXK_RETURN, "", "AboutScreen", "minimal", Sig::kCloseScreen, 0,
         "", "", false},
        {"Escape closes history", D, WXK_ESCAPE, "", "CallHistoryScreen", "minimal",
         Sig::kCloseScreen, 0, "", "", false},
        {"Escape up", U, WXK_ESCAPE, "", "CallHistoryScreen", "minimal", Sig::kNone, 0, "", "",
         false},
        {"Escape full", D, WXK_ESCAPE, "", "AboutScreen", "full", Sig::kNone, 0, "", "", false},
        {"other key", D, WXK_F5, "", "DialScreen", "full", Sig::kNone, 0, "", "", false},
    };
    for (const Row& row : rows) {
        // A fresh filter per row keeps one row's armed state from changing the next row's
        // decision.
        spKeyFilter filter;
        const spKeyAction action = filter.Decide(Input(row));
        EXPECT_EQ(action.signal, row.signal) << row.what;
        EXPECT_EQ(action.digit, row.digit) << row.what;
        EXPECT_EQ(action.press_button, row.press) << row.what;
        EXPECT_EQ(action.release_button, row.release) << row.what;
        EXPECT_EQ(action.consume, row.consume) << row.what;
    }
}

// Alt+L down only arms the filter, and the signal comes on the release. O down arms the other
// toggle, and K up on the error screen fires it.
TEST_F(KeyFilterTest, LoginHotKeysFireOncePerPressAndRelease) {
    spKeyInput in;
    in.minimal = true;
    in.alt = true;
    in.screen = "LoginScreen";
    in.key_code = 'L';
    in.kind = spKeyKind::kDown;
    EXPECT_EQ(m_filter.Decide(in).signal, Sig::kNone);
    in.kind = spKeyKind::kUp;
    EXPECT_EQ(m_filter.Decide(in).signal, Sig::kLoginEnterKey);
    // O and C share the other toggle; K on the error screen too.
    in.key_code = 'O';
    in.kind = spKeyKind::kDown;
    EXPECT_EQ(m_filter.Decide(in).signal, Sig::kNone);
    in.screen = "LoginScreenError";
    in.key_code = 'K';
    in.kind = spKeyKind::kUp;
    EXPECT_EQ(m_filter.Decide(in).signal, Sig::kLoginHotKey);
    // After a hot key fires, both armed flags read false, so each signal needs its own press and
    // release.
    EXPECT_FALSE(m_filter.m_login_hot_key_armed);
    EXPECT_FALSE(m_filter.m_login_enter_armed);
}

// Enter from the save-login radio button gives kLoginEnterKey. It gives nothing while
// settings_between is set or when it comes from the password field. Arrow keys from the other
// radio button give kLoginArrowKey only in minimal style.
TEST_F(KeyFilterTest, LoginEnterAndArrowsFromTheRadioButtons) {
    spKeyInput in;
    in.minimal = true;
    in.screen = "LoginScreen";
    in.key_code = WXK_RETURN;
    in.source_name = "ID_RADIOBUTTON_SAVE_LOGIN";
    EXPECT_EQ(m_filter.Decide(in).signal, Sig::kLoginEnterKey);
    in.settings_between = true;
    EXPECT_EQ(m_filter.Decide(in).signal, Sig::kNone);
    in.settings_between = false;
    in.source_name = "ID_TEXTCTRL_PASSWORD";
    EXPECT_EQ(m_filter.Decide(in).signal, Sig::kNone);
    in.source_name = "ID_RADIOBUTTON_NOT_SAVE_LOGIN";
    in.key_code = WXK_LEFT;
    EXPECT_EQ(m_filter.Decide(in).signal, Sig::kLoginArrowKey);
    in.key_code = WXK_UP;
    EXPECT_EQ(m_filter.Decide(in).signal, Sig::kLoginArrowKey);
    in.minimal = false;
    EXPECT_EQ(m_filter.Decide(in).signal, Sig::kNone);
}

// A digit typed into a combo gives kDigitComboFocus in full and minimal style alike, instead of a
// dial-pad digit.
TEST_F(KeyFilterTest, DigitsInAComboGoToTheComboSignalAndShiftReleasesStarAndPound) {
    spKeyInput in;
    in.screen = "DialScreen";
    in.top_is_main = true;
    in.key_code = '4';
    in.source_is_combo = true;
    EXPECT_EQ(m_filter.Decide(in).signal, Sig::kDigitComboFocus);
    in.minimal = true;
    EXPECT_EQ(m_filter.Decide(in).signal, Sig::kDigitComboFocus);

    in.key_code = WXK_SHIFT;
    in.kind = spKeyKind::kUp;
    // Releasing Shift asks for the star and pound buttons to be released only while the top level
    // is the main window. The first check relies on has_top_level's default allowing it, since the
    // last check clears that field with top_is_main still true.
    EXPECT_TRUE(m_filter.Decide(in).release_star_and_pound);
    in.top_is_main = false;
    EXPECT_FALSE(m_filter.Decide(in).release_star_and_pound);
    in.has_top_level = false;
    in.top_is_main = true;
    EXPECT_FALSE(m_filter.Decide(in).release_star_and_pound);
}
