#pragma once

#include <wx/gdicmn.h>

class wxTopLevelWindow;

// Saved window positions. A window whose saved x and y are both -1 is
// centred; otherwise it goes to (x, y), either of them -1 included, keeping
// its own current size.
// Returns the rectangle the window took.
wxRect RestoreWindowPlacement(wxTopLevelWindow& window, long x, long y);

// The window's normal rectangle (position and size while not minimised).
wxRect NormalWindowRect(const wxTopLevelWindow& window);

// A window's placement kept in the settings store: four ids in a row from
// `first_id` (x, y, width, height). `name` starts the log line ("Main",
// "Login").
void RestorePlacementFromSettings(wxTopLevelWindow& window, int first_id, const char* name);
void SavePlacementToSettings(const wxTopLevelWindow& window, int first_id, const char* name);
