#pragma once

#include <wx/event.h>

// Hand-overs that go through the toolkit's event queue, either from another
// thread or deferred to the next turn of the event loop. The thread event
// class carries id, integer, long value and text, and copies its text
// safely when posted across threads.

// From the engine's notify callback: id -1.
wxDECLARE_EVENT(spEVT_ENGINE_WAKEUP, wxThreadEvent);
// From the proxy callback: id = request id, integer = SIP code, text = reason.
wxDECLARE_EVENT(spEVT_PROXY_NOTICE, wxThreadEvent);
// From the engine adapter: id 0, text = message, long value = message style.
wxDECLARE_EVENT(spEVT_SHOW_MESSAGE, wxThreadEvent);
// From the account page's web-request worker.
wxDECLARE_EVENT(spEVT_DOWNLOAD_COMPLETED, wxThreadEvent);
wxDECLARE_EVENT(spEVT_DOWNLOAD_FAILED, wxThreadEvent);
