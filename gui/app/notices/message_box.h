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

// From here on every message box of the program, the toolkit's own
// included, labels its buttons with the string resource's texts
// ("ID_STR_OK_BUTTON_LABEL", "..._CANCEL_...", "..._YES_...", "..._NO_...")
// rather than the toolkit's, which follow the system's language. Once per
// process; later calls do nothing.
void LabelMessageBoxButtons();

// From here on a message box stands centred on the window it belongs to,
// frame and all. GTK centres the box's client area on its parent's but asks
// the window manager to put the corner of the box's frame there, which left
// the box a title bar's height below the middle; the place now stands for
// the client area. Once per process.
void CentreMessageBoxesOnTheirParents();
