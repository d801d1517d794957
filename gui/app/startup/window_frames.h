#pragma once

// From here on the toolkit takes the frame a window manager puts around a
// window only from windows that show. Letting a window go, the window
// manager writes a frame of nothing on it; the toolkit kept that as the
// frame of every window of its kind, and read the main window's next move
// with it: from then on it held the main window a title bar lower than it
// stood, and the screens, notices and saved place that follow it went as
// far wrong. Once per process; X11 only.
void IgnoreFramesOfHiddenWindows();
