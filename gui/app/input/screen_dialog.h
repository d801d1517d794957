#pragma once

class wxDialog;
class wxWindow;

// Loads a screen's dialog resource with the brand's icon and gives it the
// window name by which the keyboard filter and the close-screen signal know
// it. None when the layout lacks the resource.
wxDialog* LoadScreenDialog(wxWindow* parent, const char* resource, const char* window_name);

// Centres a built screen on its parent, and again each time its size
// changes while it shows: the window manager tells the frame it puts around
// a window only once the window is on screen, and the toolkit then counts
// the frame in the size (centred before that, the screen stood a title
// bar's height below the middle). The screens cannot be resized by the user.
void CentreOnParentOnceFramed(wxDialog& dialog);
