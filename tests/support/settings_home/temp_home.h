#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include <wx/string.h>

#include "settings/settings_config.h"

// A private HOME and XDG tree for one test; the settings files and the
// user's folders live there. Gone, with the brand settings, at its end.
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
    // Writes a brand file with these values and loads it into the brand settings.
    void LoadBrand(std::initializer_list<std::pair<const char*, const char*>> values) const;

  private:
    std::string m_path;
    std::pair<const char*, std::string> m_saved_env[4];
};

std::string ReadWholeFile(const wxString& file);
int FileMode(const wxString& path);
