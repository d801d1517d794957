#pragma once

#include <wx/event.h>

// A copy of a combo box's selection event, handled after the box has
// finished updating its text.
wxDECLARE_EVENT(spEVT_DEFERRED_SELECTION, wxCommandEvent);
