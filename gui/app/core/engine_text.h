#pragma once

#include <wx/string.h>
#include <string_view>

// Texts that arrive from the engine (the service's UTF-8) as program text.
// Bytes that are not valid UTF-8 are taken as Latin-1 characters one by one,
// so one bad byte never empties the whole text. A null pointer gives "".
wxString DecodeEngineText(const char* text);
wxString DecodeEngineText(std::string_view bytes);

// Replaces each character reference "&#N;" (N of one to three decimal
// digits, 1 to 255) by the character N. References without digits or out of
// that range stay as written.
void DecodeHtmlEntities(wxString& text);
