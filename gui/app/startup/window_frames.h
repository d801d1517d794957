#pragma once

// From here on the toolkit takes the frame a window manager puts around a
// window only from windows that show and are on screen: not from a window
// the program hid, nor from one hidden and shown again before the window
// manager has mapped it anew. Letting a window go, the window manager
// writes a frame of nothing on it, and on a busy machine that may come
// after the program showed the window again; the toolkit kept it as the
// frame of every window of its kind, and read the main window's next move
// with it: from then on it held the main window a title bar lower than it
// stood, and the screens, notices and saved place that follow it went as
// far wrong. Nor does the toolkit take the place of a window off screen
// (where the window manager leaves it, without its frame): it keeps the
// place the window stood. Once per process; X11 only.
void IgnoreFramesOfHiddenWindows();
