#pragma once

#include <wx/string.h>

// The sound devices of the settings (the system's default where none is
// chosen or the chosen one is gone) that a call could not play or record
// on, one line each for the user ("playback: \"USB Headset\""); "" when
// both are there.
wxString MissingSoundDevices();
