#pragma once

#include <wx/defs.h>
#include <wx/string.h>

// What the program does with a key that no window handled: hot keys of the
// screens, dial digits for the main window and its pad buttons. The
// decision is kept apart from the toolkit's event so that it can be read
// and checked as a table.

enum class spKeyKind { kDown, kUp, kChar };

struct spKeyInput {
    spKeyKind kind = spKeyKind::kDown;
    int key_code = 0;  // WXK_* or the character
    bool alt = false;
    bool control = false;
    bool shift = false;
    bool has_top_level = true;      // the source window lies in a top-level window
    wxString screen;                // that top-level window's name
    bool top_is_main = false;       // it is the main window
    wxString source_name;           // name of the window the key came from
    bool source_is_combo = false;   // the source is a combo box
    bool settings_between = false;  // "SettingsScreen" lies between source and top level
    bool minimal = false;           // brand DIALER_TYPE "minimal"
    bool keypad = false;            // brand KEYPAD "true"
};

enum class spKeySignal {
    kNone,
    kCloseScreen,  // with the screen name
    kLoginHotKey,
    kLoginArrowKey,
    kLoginEnterKey,
    kHotKeyDial,
    kHotKeyCallHistory,
    kHotKeyEndCall,
    kDigit,            // with the digit
    kDigitComboFocus,  // with the digit
};

struct spKeyAction {
    spKeySignal signal = spKeySignal::kNone;
    char digit = 0;
    wxString press_button;    // pad button to show pressed (before the signal)
    wxString release_button;  // pad button to show released
    bool release_star_and_pound = false;
    bool consume = false;  // false: the event stays skipped and passes on

    bool operator==(const spKeyAction&) const = default;
};

// The decision, with the two login toggles that make the minimal login
// screen's hot keys fire once per press and release.
class spKeyFilter {
  public:
    spKeyAction Decide(const spKeyInput& input);

    bool m_login_hot_key_armed = false;
    bool m_login_enter_armed = false;

  private:
    spKeyAction HotKey(const spKeyInput& input);
    spKeyAction Toggle(bool& armed, spKeySignal signal);
};

// The dial character of a key without Control and Alt, 0 for none.
char DialCharacterOfKey(const spKeyInput& input);

// The main window's pad button of a dial character, "" for none.
wxString PadButtonName(char digit);
