#include "startup/window_frames.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/toplevel.h>

namespace {

// The program's top-level window that is the X window, none when no window
// of the program is.
const wxWindow* ProgramWindow(::Window xid) {
    for (const wxWindow* window : wxTopLevelWindows) {
        auto* widget = static_cast<GtkWidget*>(window->GetHandle());
        GdkWindow* native = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
        if (native != nullptr && GDK_IS_X11_WINDOW(native) && gdk_x11_window_get_xid(native) == xid)
            return window;
    }
    return nullptr;
}

GdkFilterReturn DropFramesOfHiddenWindows(GdkXEvent* native, GdkEvent*, gpointer) {
    const auto* event = static_cast<const XEvent*>(native);
    if (event->type != PropertyNotify || event->xproperty.state != PropertyNewValue)
        return GDK_FILTER_CONTINUE;
    static const Atom frame_extents = gdk_x11_get_xatom_by_name("_NET_FRAME_EXTENTS");
    if (event->xproperty.atom != frame_extents) return GDK_FILTER_CONTINUE;
    // A window that shows, its first show included (the toolkit holds it
    // back until the frame is told), takes its frame as ever.
    const wxWindow* window = ProgramWindow(event->xproperty.window);
    return window != nullptr && !window->IsShown() ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

}  // namespace

void IgnoreFramesOfHiddenWindows() {
    static bool installed = false;
    if (installed) return;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
    gdk_window_add_filter(nullptr, DropFramesOfHiddenWindows, nullptr);
    installed = true;
}
