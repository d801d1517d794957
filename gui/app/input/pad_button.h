#pragma once

class wxWindow;

// Shows a skinned pad button of the main window pressed or released, as the
// keyboard makes the pad follow the keys; other windows are left alone.
void ShowPadButton(wxWindow* button, bool pressed);
