#pragma once

#include <wx/defs.h>
#include <wx/string.h>

class wxWindow;

// Raised while any of the program's message boxes is open; the main window
// reads it to tell whether the user is being asked something.
extern int g_message_box_depth;

// Style value of the program's notices: OK button with the information icon.
inline constexpr long kNoticeStyle = wxOK | wxICON_INFORMATION;

// A toolkit message box that keeps g_message_box_depth up while it shows.
int ShowMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent);
