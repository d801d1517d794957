#pragma once

#include <functional>

#include "dialling/key_filter.h"

class wxKeyEvent;
class wxWindow;

// Shows a pad button of the main window pressed (true) or released.
using spPadButtonShow = std::function<void(wxWindow* button, bool pressed)>;

// The application's handler of keys that no window used: describes the key
// and where it came from, asks the filter, and carries out its answer
// (hub signals, pad buttons, whether the key is consumed).
void FilterKeyEvent(wxKeyEvent& event, spKeyFilter& filter, wxWindow* main_window,
                    const spPadButtonShow& show_pad_button);
