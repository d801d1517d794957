/*
 * Defines the two thread event types the header declares.
 */
#include "sound/sound_events.h"

wxDEFINE_EVENT(spEVT_SOUND_DONE, wxThreadEvent);
wxDEFINE_EVENT(spEVT_MIXER_CHANGE, wxThreadEvent);
