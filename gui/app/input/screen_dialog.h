#pragma once

class wxDialog;
class wxWindow;

// Loads a screen's dialog resource with the brand's icon and gives it the
// window name by which the keyboard filter and the close-screen signal know
// it. None when the layout lacks the resource.
wxDialog* LoadScreenDialog(wxWindow* parent, const char* resource, const char* window_name);
