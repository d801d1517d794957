#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

#include "records/cdr.h"

// The call records file: XML in UTF-8, a root element holding "CDR_list"
// elements of "CDR" records, each field an empty element whose "value"
// attribute holds the text.

enum class spCDRReadResult { kRead, kMissing, kUnreadable };

// Reads the records of every "CDR_list" under the root, in document order,
// with their fields as stored (the numbers are not rewritten).
spCDRReadResult ReadCDRFile(const wxString& path, std::vector<spCDR>& records);

// The file's bytes for these records.
std::string CDRDocumentText(const std::vector<const spCDR*>& records);

// Moves an unreadable file out of the way to "<path>.unreadable", or
// "<path>.unreadable-2" and on when that is taken, never replacing one.
// The new name, or "" when the file could not be moved.
wxString SetFileAside(const wxString& path);
