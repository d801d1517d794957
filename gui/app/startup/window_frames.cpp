#include "startup/window_frames.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/toplevel.h>

#include <unordered_set>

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

// Windows that were on screen and are off it now, as the X server tells:
// from the unmap a hide causes until the window manager maps the window
// again. A window shown again at once is shown before the window manager
// has let it go, and the empty frame it then writes comes while the window
// already counts as shown.
std::unordered_set<::Window>& UnmappedWindows() {
    static std::unordered_set<::Window> windows;
    return windows;
}

void FollowMapping(const XEvent& event) {
    switch (event.type) {
        case MapNotify:
            UnmappedWindows().erase(event.xmap.window);
            break;
        case UnmapNotify:
            if (ProgramWindow(event.xunmap.window) != nullptr)
                UnmappedWindows().insert(event.xunmap.window);
            break;
        case DestroyNotify:
            UnmappedWindows().erase(event.xdestroywindow.window);
            break;
        default:
            break;
    }
}

// The window manager lets a window go by putting it where its frame stood;
// the toolkit, still counting the frame, then held it a title bar higher
// than it stood until it showed again, and the notices that came over it
// then and the place saved at a quit while it was hidden went as far
// wrong. A report that changes the window's size still counts.
bool MovesAnUnmappedWindow(const XConfigureEvent& event) {
    if (event.event != event.window || UnmappedWindows().count(event.window) == 0) return false;
    const wxWindow* window = ProgramWindow(event.window);
    if (window == nullptr) return false;
    GdkWindow* native = gtk_widget_get_window(static_cast<GtkWidget*>(window->GetHandle()));
    if (native == nullptr) return false;
    const int scale = gdk_window_get_scale_factor(native);
    return gdk_window_get_width(native) * scale == event.width &&
           gdk_window_get_height(native) * scale == event.height;
}

GdkFilterReturn DropFramesOfHiddenWindows(GdkXEvent* native, GdkEvent*, gpointer) {
    const auto* event = static_cast<const XEvent*>(native);
    FollowMapping(*event);
    if (event->type == ConfigureNotify)
        return MovesAnUnmappedWindow(event->xconfigure) ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
    if (event->type != PropertyNotify || event->xproperty.state != PropertyNewValue)
        return GDK_FILTER_CONTINUE;
    static const Atom frame_extents = gdk_x11_get_xatom_by_name("_NET_FRAME_EXTENTS");
    if (event->xproperty.atom != frame_extents) return GDK_FILTER_CONTINUE;
    // A window that shows for the first time takes its frame as ever: the
    // toolkit holds that show back until the frame is told, before the
    // window was ever mapped.
    const wxWindow* window = ProgramWindow(event->xproperty.window);
    if (window == nullptr) return GDK_FILTER_CONTINUE;
    const bool off_screen =
        !window->IsShown() || UnmappedWindows().count(event->xproperty.window) != 0;
    return off_screen ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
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
