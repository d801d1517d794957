#pragma once

class wxXmlResource;

// Registers the layout resource's handlers for every class the layout files
// use.
void InitXrcHandlers(wxXmlResource& resource);
