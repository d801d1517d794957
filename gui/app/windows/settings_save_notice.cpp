#include "windows/settings_save_notice.h"

#include <wx/app.h>

#include <atomic>

#include "brand/global_settings.h"
#include "core/text_format.h"
#include "settings/settings_config.h"
#include "trace/trace_log.h"
#include "windows/main_frame.h"
#include "windows/modeless_notice.h"

namespace {

std::atomic<bool> g_user_told{false};

// From the event loop, so that the save's caller (a login, the settings
// window's OK) goes on first. None once the main window has gone: the
// program is then ending.
void ShowNotice(const wxString& file, const wxString& reason) {
    const spGlobalSettings& brand = *GetGlobalSettings();
    if (brand.m_main_frame == nullptr) return;
    ShowModelessNotice(brand.m_main_frame,
                       FormatString("ID_STR_SETTINGS_NOT_SAVED_MSG", {file, reason}),
                       brand.Get("APP_NAME"), wxOK | wxICON_WARNING);
}

}  // namespace

void TellWhenSettingsAreNotSaved() {
    SetSettingsSaveFailureListener([](const spSettingsSaveFailure& failure) {
        trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_NOTICE,
                    "spSettings, the settings were not saved to \"%s\": %s failed: %s",
                    failure.file.c_str(), failure.step.c_str(), failure.reason.c_str());
        if (g_user_told.exchange(true) || wxTheApp == nullptr) return;
        const wxString file = wxString::FromUTF8(failure.file);
        const wxString reason(failure.reason);
        wxTheApp->CallAfter([file, reason] { ShowNotice(file, reason); });
    });
}
