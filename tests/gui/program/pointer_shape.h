#pragma once

#include <string>

namespace desktop {

// What the pointer looks like at x, y inside the window, where it is moved
// first: a fingerprint of the cursor image the X server shows there (its
// size, hot spot and pixels), equal for equal pictures; "" when the display
// or its XFixes extension cannot say.
std::string PointerShape(const std::string& window, int x, int y);

}  // namespace desktop
