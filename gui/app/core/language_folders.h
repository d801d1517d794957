#pragma once

#include <wx/filesys.h>

// Files that exist in one copy per language: a copy in the language's own
// folder wins over the common one (resource/es/splash.png over
// resource/splash.png for Spanish).

// The language's copy of path, <folder>/<code>/<name>, when that file
// exists; else path itself. An empty code names no language.
wxString LanguageCopyOf(const wxString& path, const wxString& code);

// From here on the "locale:" file protocol (locale:resource/splash.png)
// and LanguageFolderCode() follow the language with this code; an empty
// code opens the common copies. Replaces what an earlier call set.
void UseLanguageFolders(const wxString& code);
const wxString& LanguageFolderCode();

// The "locale:" file protocol of UseLanguageFolders.
class spLocaleFileSystemHandler : public wxFileSystemHandler {
  public:
    explicit spLocaleFileSystemHandler(const wxString& language_code)
        : m_language_code(language_code) {}

    bool CanOpen(const wxString& location) override;
    wxFSFile* OpenFile(wxFileSystem& fs, const wxString& location) override;

  private:
    wxString m_language_code;
};
