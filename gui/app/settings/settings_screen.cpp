/*
 * Connects the show-settings signal to Show, which builds a new settings window over the given
 * parent or the main window, shows it modally only if built, then destroys it.
 */
#include "settings/settings_screen.h"

#include "core/gui_signals.h"
#include "settings/settings_window.h"

spSettingsScreenHandler::spSettingsScreenHandler(wxWindow* main_window)
    : m_main_window(main_window) {
    GetGuiSignals().m_sig_show_settings.connect(
        sigc::mem_fun(*this, &spSettingsScreenHandler::Show));
}

void spSettingsScreenHandler::Show(wxWindow* parent) {
    auto* window = new spSettingsWindow();
    if (window->Build(parent != nullptr ? parent : m_main_window)) window->ShowModal();
    window->Destroy();
}
