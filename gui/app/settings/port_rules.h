#pragma once

#include <wx/string.h>

// The settings window's decisions on UDP port entries, apart from its
// controls.

// A port field's text as a whole number from 0 to 65535 (blanks around it
// allowed). False for anything else: signs, points, exponents, letters, an
// empty text or a larger number.
bool ReadPortNumber(const wxString& text, long& value);

// The end port a start port typed into the control range asks for, or -1
// when the end stays: the end follows a start above it.
long FollowingControlEnd(long start, long end);
// The same for the voice range: an odd start counts as the even port above
// it, and the range must hold at least that port and the next.
long FollowingVoiceEnd(long start, long end);

enum class spPortRangeFault {
    kNone,
    kControlRange,  // end control port below the start
    kVoiceStart,    // start voice port below 1024
    kVoiceOdd,      // start voice port odd
    kVoiceRange,    // voice range of fewer than two ports
};
// The first fault of four manual port entries, in the order they are told.
spPortRangeFault CheckPortRanges(long control_start, long control_end, long voice_start,
                                 long voice_end);

// Whether a manual control range asks for a restart: always after the
// question was asked once in this run or when ports were automatic; else
// only when the new range does not hold the stored one.
bool ControlPortsNeedRestart(bool asked_before, bool were_automatic, long stored_start,
                             long stored_end, long start, long end);
