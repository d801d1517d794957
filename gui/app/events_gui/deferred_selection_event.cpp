/*
 * Defines the event type spEVT_DEFERRED_SELECTION, whose events are wxCommandEvents.
 */
#include "core/program_events.h"

wxDEFINE_EVENT(spEVT_DEFERRED_SELECTION, wxCommandEvent);
