#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <wx/string.h>

class wxXmlDocument;

// Every XML file the program reads (call records, brand, strings, layout)
// lies where the user, or anything running as the user, can write it. The
// toolkit's document builds and frees its nodes recursively, so a deep
// enough file overflows the stack, and a huge one takes the memory. Such
// files are refused before the toolkit sees them.

// Far above anything the program writes or ships (a dozen levels), far below
// what endangers the stack.
constexpr int kXmlMaxDepth = 256;
// Room for decades of call records.
constexpr std::size_t kXmlMaxBytes = 16u << 20;

// Why text is refused: "" when it is well-formed XML within the limits,
// else a short reason for a log line.
std::string XmlShapeProblem(std::string_view text, int max_depth = kXmlMaxDepth);

// Reads a regular file of at most kXmlMaxBytes and checks its shape. On
// failure bytes is left empty and problem says why.
bool ReadCheckedXmlFile(const wxString& path, std::string& bytes, std::string& problem);

// Loads a checked file into document (flags as for wxXmlDocument::Load),
// without the toolkit's error dialogs. False, with problem set, when the
// file is missing, refused or unreadable.
bool LoadXmlDocument(const wxString& path, wxXmlDocument& document, int flags,
                     std::string& problem);
