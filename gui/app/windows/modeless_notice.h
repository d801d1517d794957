#pragma once

#include <wx/string.h>

class wxDialog;
class wxWindow;

// A notice that holds nothing up: the toolkit's generic message window,
// shown modeless over parent, centred on it (on the screen while parent is
// hidden) and raised. Opened while parent was hidden, it comes over parent,
// centred on it, once parent shows. It deletes itself when closed by any of
// its buttons or its frame.
wxDialog* ShowModelessNotice(wxWindow* parent, const wxString& text, const wxString& caption,
                             long style);

// The engine adapter's notices (the port fallback at start, posted before
// the main window exists and shown once the event loop runs) become such
// notices over the main window, captioned with the product's name.
void ShowEngineNoticesOverMainWindow();
