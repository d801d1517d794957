#pragma once

#include <wx/string.h>

#include "brand/xrc_string_map.h"

class spMainFrame;

// Key of the brand value that keys the stored-password cipher together with
// the user name and the machine; a product build sets its own in Settings.xrc.
inline constexpr char kPasswordCipherKeyName[] = "PASSWORD_CIPHER_KEY";

// The brand values of this product build, read once at start-up from the
// read-only brand file beside the program, and the folders derived from them.
class spGlobalSettings {
  public:
    // Holds the defaults of APP_NAME, VENDOR_NAME, USER_AGENT and
    // PASSWORD_CIPHER_KEY until a brand file replaces them.
    spGlobalSettings();

    // Loads the brand file, then derives the user data folder (created, mode
    // 0700) and the build number. The result is that of reading the file;
    // the later steps run either way, unless the file's APP_NAME cannot name
    // a folder: then nothing is derived or created and the result is false.
    bool Load(const wxString& file_name);

    // The value of key, "" when it is missing.
    wxString Get(const wxString& key) const;
    // Replaces a value for the rest of the run; the file is not changed.
    void Set(const wxString& key, const wxString& value) { m_map[key] = value; }

    wxString GetAppName() const { return Get("APP_NAME"); }
    wxString GetVendorName() const { return Get("VENDOR_NAME"); }
    wxString GetVersionNo() const { return Get("VERSION_NO"); }
    wxString GetBuildNo() const { return Get("BUILD_NO"); }
    wxString GetLanguageCode() const { return Get("LANGUAGE_CODE"); }
    wxString GetLocaleDir() const { return Get("LOCALE_DIR"); }
    wxString GetDialPadLetterMapping() const { return Get("DIAL_PAD_LETTER_MAPPING"); }
    wxString GetPasswordCipherKey() const { return Get(kPasswordCipherKeyName); }

    // Set by start-up once the main window exists.
    spMainFrame* m_main_frame = nullptr;
    // The working directory when start-up loaded the brand file.
    wxString m_program_directory;
    // $XDG_DATA_HOME/<APP_NAME>/, ending in a slash.
    wxString m_data_directory;

  private:
    spStringMap m_map;
};

// The one instance, created on first use.
spGlobalSettings* GetGlobalSettings();
// Shut-down's end of the instance; a later GetGlobalSettings makes a new one.
void DestroyGlobalSettings();
