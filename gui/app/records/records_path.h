#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

// The account name comes from the service and becomes a folder name: it
// must be one plain name (not empty, no "/", no "..", no control
// characters).
bool IsSafeAccountName(const wxString& account);

// Fills the records path format: the first "%s" takes the data folder, the
// second the account name, "%%" is one "%"; every other character,
// further "%s" included, stays as written. The values are never read as
// formats themselves.
wxString FillRecordsPath(const wxString& format, const wxString& data_directory,
                         const wxString& account);

// The records files (UTF-8 paths, no repeats) of the accounts that have a
// folder in the data folder, each filled in as a login of that account
// fills it: where writes of the records may have been cut short.
std::vector<std::string> AccountRecordsPaths(const wxString& format,
                                             const wxString& data_directory);
