/*
 * Defines the five event types declared in the header, so code that posts an event and code that
 * binds it share one id.
 */
#include "core/program_events.h"

wxDEFINE_EVENT(spEVT_ENGINE_WAKEUP, wxThreadEvent);
wxDEFINE_EVENT(spEVT_PROXY_NOTICE, wxThreadEvent);
wxDEFINE_EVENT(spEVT_SHOW_MESSAGE, wxThreadEvent);
wxDEFINE_EVENT(spEVT_DOWNLOAD_COMPLETED, wxThreadEvent);
wxDEFINE_EVENT(spEVT_DOWNLOAD_FAILED, wxThreadEvent);
