#pragma once

#include <string>
#include <vector>

// Windows as the window manager shows them: with the frame it draws around
// each, and in the order it stacks them.
namespace desktop {

// A rectangle on the screen.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // How far the centre of this rectangle lies right of and below that of
    // other's (in half pixels rounded down to whole ones).
    int CentreDx(const Rect& other) const { return (2 * (x - other.x) + width - other.width) / 2; }
    int CentreDy(const Rect& other) const {
        return (2 * (y - other.y) + height - other.height) / 2;
    }
};

// The window with its frame, as the screen shows it; a zero size while the
// window manager has not yet told the frame (or the window is gone).
Rect Frame(const std::string& window);

// The managed windows shown now, bottom first (xdotool's decimal ids).
std::vector<std::string> Stacking();

// The window above all the others, not one of those in `known`, that
// shows up within the timeout, once its frame is told and has kept still
// for a moment; "" when none came.
std::string WaitForNewTopWindow(const std::vector<std::string>& known, int timeout_ms);

// Waits until every window's frame is told and none has moved or changed
// its size for a moment; false when that did not come within the timeout.
bool WaitUntilStill(const std::vector<std::string>& windows, int timeout_ms);

}  // namespace desktop
