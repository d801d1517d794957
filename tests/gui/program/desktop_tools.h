#pragma once

#include <chrono>
#include <string>

// The X tools the GUI tests drive the program with.
namespace desktop {

// Runs a shell command line; its standard output.
std::string Run(const std::string& command);
// The id of a visible window whose title matches the regular expression
// exactly, waiting up to timeout; "" when none appears.
std::string WaitForWindow(const std::string& title, std::chrono::milliseconds timeout);
// True once no visible window has that title (bounded wait).
bool WaitForWindowGone(const std::string& title, std::chrono::milliseconds timeout);
// Focuses the window and types text or presses keys (xdotool key names).
void Type(const std::string& window, const std::string& text);
void Keys(const std::string& window, const std::string& keys);
// Left-clicks at x, y inside the window.
void Click(const std::string& window, int x, int y);
// Writes a picture of the whole screen to ARTEFACT_DIR/name.png.
void Screenshot(const std::string& name);
// How many pixels of an area ("WxH+X+Y") differ between two screenshots;
// -1 when they cannot be compared.
long Difference(const std::string& first, const std::string& second, const std::string& area);
// The window's position on the screen (its client area's top left).
struct Point {
    int x = 0;
    int y = 0;
};
Point Position(const std::string& window);
// The window's width (x) and height (y).
Point Size(const std::string& window);

}  // namespace desktop
