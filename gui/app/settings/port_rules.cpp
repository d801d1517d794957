#include "settings/port_rules.h"

bool ReadPortNumber(const wxString& text, long& value) {
    wxString digits = text;
    digits.Trim(true).Trim(false);
    if (digits.empty() || digits.length() > 5) return false;
    long number = 0;
    for (const wxUniChar c : digits) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c.GetValue() - '0');
    }
    if (number > 65535) return false;
    value = number;
    return true;
}

long FollowingControlEnd(long start, long end) {
    return start > 0 && end < start ? start : -1;
}

long FollowingVoiceEnd(long start, long end) {
    if (start <= 0) return -1;
    if (start % 2 != 0) ++start;
    return end < start + 1 ? start + 1 : -1;
}

spPortRangeFault CheckPortRanges(long control_start, long control_end, long voice_start,
                                 long voice_end) {
    if (control_end < control_start) return spPortRangeFault::kControlRange;
    if (voice_start < 1024) return spPortRangeFault::kVoiceStart;
    if (voice_start % 2 != 0) return spPortRangeFault::kVoiceOdd;
    if (voice_end < voice_start + 1) return spPortRangeFault::kVoiceRange;
    return spPortRangeFault::kNone;
}

bool ControlPortsNeedRestart(bool asked_before, bool were_automatic, long stored_start,
                             long stored_end, long start, long end) {
    return asked_before || were_automatic || start > stored_start || end < stored_end;
}
