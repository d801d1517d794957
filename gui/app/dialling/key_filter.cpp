/*
 * Maps raw keyboard events on the main window to dial actions. Decide takes each key event with
 * its screen and window context and returns an action: a signal to raise, a dial digit, pad
 * buttons to press or release, and whether to stop the key there. Alt and Control keys go to
 * HotKey, which for some keys arms on the first event and fires on the next, keeping that state in
 * the filter between calls. DialCharacterOfKey and PadButtonName turn a key into a dial character
 * and its pad button.
 */
#include "dialling/key_filter.h"

#include "core/xrc_ids.h"
#include "dialstring/dial_string.h"

namespace {

bool IsPopupScreen(const wxString& screen) {
    return screen == "AboutScreen" || screen == "PopupWindowScreen" ||
           screen == "CallHistoryScreen" || screen == "CountryCodesScreen";
}

bool IsLetter(int key) {
    return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z');
}

int Upper(int key) {
    return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

}  // namespace

char DialCharacterOfKey(const spKeyInput& input) {
    const int key = input.key_code;
    if (IsLetter(key)) {
        // In the minimal layout without keypad, letters are dialled as typed; otherwise they map
        // to the pad digit that carries them.
        if (input.minimal && !input.keypad) return static_cast<char>(key);
        const wxUniChar digit = DialPadLetterToDigit(wxUniChar(key), wxString());
        // A blank from the mapping means the letter has no digit, and 0 means no dial character.
        return digit == ' ' ? 0 : static_cast<char>(digit.GetValue());
    }
    if ((key >= '0' && key <= '9') || key == '*' || key == '#') {
        // With Shift held, 3 gives '#' and 8 gives '*'; any other shifted digit gives nothing.
        if (!input.shift) return static_cast<char>(key);
        if (key == '3') return '#';
        if (key == '8') return '*';
        return 0;
    }
    if (key >= WXK_NUMPAD0 && key <= WXK_NUMPAD9) return static_cast<char>('0' + key - WXK_NUMPAD0);
    if (key == WXK_NUMPAD_MULTIPLY) return '*';
    return 0;
}

wxString PadButtonName(char digit) {
    static const char* const kDigitButtons[] = {xrc_id::kBitmapButton0, xrc_id::kBitmapButton1,
                                                xrc_id::kBitmapButton2, xrc_id::kBitmapButton3,
                                                xrc_id::kBitmapButton4, xrc_id::kBitmapButton5,
                                                xrc_id::kBitmapButton6, xrc_id::kBitmapButton7,
                                                xrc_id::kBitmapButton8, xrc_id::kBitmapButton9};
    // Any other character has no pad button and gives "".
    if (digit >= '0' && digit <= '9') return kDigitButtons[digit - '0'];
    if (digit == '*') return xrc_id::kBitmapButtonStar;
    if (digit == '#') return xrc_id::kBitmapButtonPound;
    return wxString();
}

// The first call arms and raises nothing; the next raises the signal and disarms.
spKeyAction spKeyFilter::Toggle(bool& armed, spKeySignal signal) {
    spKeyAction action;
    if (armed) {
        action.signal = signal;
        armed = false;
    } else {
        armed = true;
    }
    return action;
}

spKeyAction spKeyFilter::HotKey(const spKeyInput& input) {
    spKeyAction action;
    // Only Alt keys in the minimal layout act here, and char events are skipped, so both the
    // key-down and the key-up of one press reach the Toggle calls.
    if (!input.minimal || !input.alt || input.kind == spKeyKind::kChar) return action;
    const int key = Upper(input.key_code);
    const wxString& screen = input.screen;
    if (screen == "LoginScreen" && key == 'L') {
        return Toggle(m_login_enter_armed, spKeySignal::kLoginEnterKey);
    }
    if ((screen == "LoginScreen" && (key == 'O' || key == 'C')) ||
        (screen == "LoginScreenError" && key == 'K')) {
        return Toggle(m_login_hot_key_armed, spKeySignal::kLoginHotKey);
    }
    if (screen == "DialScreen" && key == 'D') action.signal = spKeySignal::kHotKeyDial;
    if (screen == "DialScreen" && key == 'C') action.signal = spKeySignal::kHotKeyCallHistory;
    if (screen == "CallDetailsScreen" && key == 'E') action.signal = spKeySignal::kHotKeyEndCall;
    if (IsPopupScreen(screen) && key == 'K') action.signal = spKeySignal::kCloseScreen;
    // The key goes no further once it has acted: the menu bar's mnemonic on
    // the same letter (Alt+C, "Calls") would open its menu over what the key
    // opened and take the keyboard.
    action.consume = action.signal != spKeySignal::kNone;
    return action;
}

spKeyAction spKeyFilter::Decide(const spKeyInput& input) {
    spKeyAction action;
    const int key = input.key_code;
    // A lone Alt or Control press does nothing until it is combined with a key.
    if (key == WXK_ALT || key == WXK_CONTROL) return action;
    if (!input.has_top_level) return action;
    // Control and Alt combinations never reach the digit handling below.
    if (input.control || input.alt) return HotKey(input);
    if (input.kind == spKeyKind::kChar) return action;

    const char digit = DialCharacterOfKey(input);
    const bool login_screen = input.screen == "LoginScreen" || input.screen == "LoginScreenError";
    if (input.minimal && login_screen) {
        if (key == WXK_RETURN) {
            const bool radio = input.source_name == xrc_id::kRadioButtonSaveLogin ||
                               input.source_name == xrc_id::kRadioButtonNotSaveLogin;
            // Return triggers login only from the save-login radio buttons and only when
            // settings_between is false.
            if (radio && !input.settings_between) action.signal = spKeySignal::kLoginEnterKey;
            return action;
        }
        if ((key == WXK_LEFT || key == WXK_UP) &&
            input.source_name == xrc_id::kRadioButtonNotSaveLogin) {
            action.signal = spKeySignal::kLoginArrowKey;
            return action;
        }
    }
    if ((key == WXK_RETURN || key == WXK_ESCAPE) && input.kind == spKeyKind::kDown &&
        IsPopupScreen(input.screen) && input.minimal) {
        action.signal = spKeySignal::kCloseScreen;
        return action;
    }
    // Releasing Shift on the main window releases the star and pound buttons, which Shift+8 and
    // Shift+3 press.
    if (key == WXK_SHIFT && input.kind == spKeyKind::kUp && input.top_is_main) {
        action.release_star_and_pound = true;
    }
    // No dial character, or a top window other than the main one, ends here, though Shift's
    // release flag above still stands.
    if (digit == 0 || !input.top_is_main) return action;

    const spKeySignal digit_signal =
        input.source_is_combo ? spKeySignal::kDigitComboFocus : spKeySignal::kDigit;
    // Every dial key on the main window is consumed, key-up included.
    action.consume = true;
    if (input.minimal && !input.keypad) {
        // Without pad buttons, only the key-down dials; the key-up is just consumed.
        if (input.kind == spKeyKind::kDown) {
            action.signal = digit_signal;
            action.digit = digit;
        }
        return action;
    }
    const wxString button = PadButtonName(digit);
    // Key-down presses the pad button and dials; key-up only releases the button.
    if (input.kind == spKeyKind::kDown) {
        action.press_button = button;
        action.signal = digit_signal;
        action.digit = digit;
    } else {
        action.release_button = button;
    }
    return action;
}
