/*
 * Defines the event type that the header declares.
 */
#include "input/deferred_selection.h"

wxDEFINE_EVENT(spEVT_DEFERRED_SELECTION, wxCommandEvent);
