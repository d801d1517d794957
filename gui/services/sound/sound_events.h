#pragma once
// Event types by which sound work done on other threads reaches the GUI thread.
#include <wx/event.h>

// A clip has ended; the event's extra long is the clip's serial.
wxDECLARE_EVENT(spEVT_SOUND_DONE, wxThreadEvent);
// A mixer control changed outside the program; the event's integer is the
// control id of the spMixerControl that watches it.
wxDECLARE_EVENT(spEVT_MIXER_CHANGE, wxThreadEvent);
