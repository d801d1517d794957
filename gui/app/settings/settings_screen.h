#pragma once

#include <sigc++/sigc++.h>

class wxWindow;

// Answers the hub's request for the settings window: a new window each
// time, shown modally over the asking window (the main window when none
// asked) and destroyed when it closes.
class spSettingsScreenHandler : public sigc::trackable {
  public:
    explicit spSettingsScreenHandler(wxWindow* main_window);

    void Show(wxWindow* parent);

  private:
    wxWindow* m_main_window;
};
