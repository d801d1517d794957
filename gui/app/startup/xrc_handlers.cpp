#include "startup/xrc_handlers.h"

#include <wx/xrc/xmlres.h>

void InitXrcHandlers(wxXmlResource& resource) {
    resource.InitAllHandlers();
}
