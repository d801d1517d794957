#pragma once

#include <initializer_list>

#include <wx/string.h>

// Fills a display format from the string resource or the brand file: each
// "%s" or "%d" takes the next argument in turn, "%%" is one percent sign, a
// missing argument gives nothing and any other "%" stays as it is. Formats
// come from files a translator or brand may edit, so they never reach printf.
wxString FormatText(const wxString& format, std::initializer_list<wxString> arguments);

// A value for a web address: every byte of its UTF-8 form but the unreserved
// characters (letters, digits, "-", ".", "_", "~") as %XX.
wxString PercentEncode(const wxString& value);

// The same with the string resource's text of id as the format.
wxString FormatString(const char* id, std::initializer_list<wxString> arguments);
