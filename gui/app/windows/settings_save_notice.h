#pragma once

// A settings save that fails leaves the file as it was, so what the user
// sets from then on (a remembered PIN among it) is lost when the program
// ends. Each such failure is written to the trace; at the first the user is
// told, once a run, in a notice over the main window. A failure before this
// is called (the language stored at start) is told as it is called.
void TellWhenSettingsAreNotSaved();
