#pragma once

#include <wx/string.h>
#include <ostream>

// Readable wxString values in test failure messages.
inline void PrintTo(const wxString& text, std::ostream* os) {
    *os << '"' << text.utf8_string() << '"';
}
