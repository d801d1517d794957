#pragma once

#include <wx/filesys.h>

// The "locale:" file protocol: a file in the language's own folder wins over
// the common one (locale:resource/splash.png opens resource/es/splash.png for
// Spanish when it exists, else resource/splash.png).
class spLocaleFileSystemHandler : public wxFileSystemHandler {
  public:
    explicit spLocaleFileSystemHandler(const wxString& language_code)
        : m_language_code(language_code) {}

    bool CanOpen(const wxString& location) override;
    wxFSFile* OpenFile(wxFileSystem& fs, const wxString& location) override;

  private:
    wxString m_language_code;
};
