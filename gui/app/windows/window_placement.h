#pragma once

#include <wx/gdicmn.h>

class wxTopLevelWindow;

// Saved window positions. A window whose saved x and y are both -1 is
// centred; otherwise it goes to (x, y) keeping its own current size.
// Returns the rectangle the window took.
wxRect RestoreWindowPlacement(wxTopLevelWindow& window, long x, long y);

// The window's normal rectangle (position and size while not minimised).
wxRect NormalWindowRect(const wxTopLevelWindow& window);
