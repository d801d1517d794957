#include "windows/window_placement.h"

#include <wx/toplevel.h>

wxRect RestoreWindowPlacement(wxTopLevelWindow& window, long x, long y) {
    if (x == -1 && y == -1) {
        window.Centre(wxBOTH);
    } else {
        window.Move(static_cast<int>(x), static_cast<int>(y));
    }
    return window.GetRect();
}

wxRect NormalWindowRect(const wxTopLevelWindow& window) {
    return window.GetRect();
}
