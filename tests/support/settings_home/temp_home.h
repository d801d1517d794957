#pragma once

#include <string>

#include <wx/string.h>

#include "settings/settings_config.h"

// A private HOME and XDG tree for one test; the settings files live there.
class TempHome {
  public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return m_path; }
    // The user file at its XDG place, the machine-wide file inside the tree.
    spSettingsFiles Files() const;
    void WriteFile(const wxString& file, const std::string& content) const;

  private:
    std::string m_path;
    std::string m_old_home;
    std::string m_old_xdg;
};

std::string ReadWholeFile(const wxString& file);
int FileMode(const wxString& path);
