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

}  // namespace desktop
