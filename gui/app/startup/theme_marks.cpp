#include "startup/theme_marks.h"

#include <gtk/gtk.h>

#include <string>

namespace {

constexpr char kAdwaitaAssets[] = "resource:///org/gtk/libgtk/theme/Adwaita/assets/";

std::string Mark(const char* name) {
    return std::string("-gtk-icon-source: -gtk-recolor(url(\"") + kAdwaitaAssets + name +
           ".symbolic.png\"));";
}

std::string StyleSheet() {
    return "check:checked { " + Mark("check-symbolic") + " }\n" + "check:indeterminate { " +
           Mark("dash-symbolic") + " }\n" + "radio:checked { " + Mark("bullet-symbolic") + " }\n" +
           "radio:indeterminate { " + Mark("dash-symbolic") + " }\n";
}

bool IsAdwaita() {
    gchar* name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &name, nullptr);
    const std::string theme = name != nullptr ? name : "";
    g_free(name);
    // No name set means GTK's built-in default, which is Adwaita.
    return theme.empty() || theme == "Adwaita" || theme == "Adwaita-dark";
}

// The PNG is drawn 16 pixels wide: on a screen of scale 2 it would be
// stretched where the SVG is drawn sharp.
bool EveryMonitorAtScaleOne() {
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        if (gdk_monitor_get_scale_factor(gdk_display_get_monitor(display, i)) != 1) return false;
    }
    return true;
}

void Follow(GtkCssProvider* provider) {
    GdkScreen* screen = gdk_screen_get_default();
    gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider));
    if (IsAdwaita() && EveryMonitorAtScaleOne())
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void OnThemeChanged(GtkSettings*, GParamSpec*, gpointer provider) {
    Follow(static_cast<GtkCssProvider*>(provider));
}

void OnMonitorsChanged(GdkScreen*, gpointer provider) {
    Follow(static_cast<GtkCssProvider*>(provider));
}

}  // namespace

void PreferThemeMarkBitmaps() {
    GdkScreen* screen = gdk_screen_get_default();
    GtkSettings* settings = gtk_settings_get_default();
    if (screen == nullptr || settings == nullptr) return;
    GtkCssProvider* provider = gtk_css_provider_new();
    const std::string sheet = StyleSheet();
    if (!gtk_css_provider_load_from_data(provider, sheet.data(), static_cast<gssize>(sheet.size()),
                                         nullptr)) {
        g_object_unref(provider);
        return;
    }
    // The provider lives as long as the program: the handlers hold it.
    Follow(provider);
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(OnThemeChanged), provider);
    g_signal_connect(screen, "monitors-changed", G_CALLBACK(OnMonitorsChanged), provider);
}
