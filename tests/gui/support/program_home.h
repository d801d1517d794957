#pragma once
// What an in-process test of the program's windows stands on, laid as the
// program's own start lays it: a private home with the settings store over
// it, and the shipped resources as the working folder. At its end it lets go
// of the program-wide services the test built, then of the store. Declare it
// before the members that hold windows, so that it goes last.

#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/string.h>

#include <array>
#include <memory>

#include "brand/global_settings.h"
#include "core/country_codes.h"
#include "core/gui_signals.h"
#include "core/string_resource.h"
#include "core/voip_handler.h"
#include "dialstring/dial_string_sources.h"
#include "records/cdr_list_handler.h"
#include "settings/setting_schema.h"
#include "settings/settings_config.h"
#include "settings/settings_store.h"
#include "temp_home.h"
#include "xrc/handlers.h"

// The program-wide services a window test may have built, in the order the
// program lets go of them at exit. Safe to call when some were never built.
inline void ReleaseProgramServices() {
    DeleteCDRListHandler();
    DeleteVoipHandler();
    SetCountryCodeTable({});
    SetCountryCodeCheck(nullptr);
    DeleteStringResource();
    DeleteGuiSignals();
}

// The engine adapter over the recording engine stand-in, every other key
// from the brand file.
inline void UseFakeEngineAdapter() {
    SetVoipHandler(std::make_unique<spVoipHandler>([](const wxString& key) {
        return key == "ENGINE_DLL_NAME" ? wxString(FAKE_ENGINE_PATH)
                                        : GetGlobalSettings()->Get(key);
    }));
}

// The image and layout handlers, once for the process as the program does.
inline void InstallHandlersOnce() {
    static const bool installed = [] {
        wxInitAllImageHandlers();
        InitAllHandlers();
        return true;
    }();
    (void)installed;
}

class ProgramHome {
  public:
    ProgramHome() : m_old_directory(wxGetCwd()) {}
    ~ProgramHome() {
        ReleaseProgramServices();
        g_settings.Reset();
        DestroySettingsConfig();
        wxSetWorkingDirectory(m_old_directory);
    }
    ProgramHome(const ProgramHome&) = delete;
    ProgramHome& operator=(const ProgramHome&) = delete;

    // From SetUp, under ASSERT_TRUE.
    bool Open(const char* app_name = "Test Phone", const char* vendor = "Test Vendor") {
        if (!wxSetWorkingDirectory(RESOURCES_DIR)) return false;
        CreateSettingsConfig(app_name, vendor, m_home.Files());
        return g_settings.Init(m_table.data());
    }
    const TempHome& home() const { return m_home; }

  private:
    wxString m_old_directory;
    TempHome m_home;
    std::array<spSettingDef, kSettingCount + 1> m_table = g_setting_defs;
};
