#pragma once

#include <wx/string.h>

// The account web page is saved as "index.htm" in the user's data folder.
// It holds the account's own figures, so it is kept only while its reader
// may look at it: it goes at the program's start, at each call and at quit.

// The folder's "index.htm".
wxString SavedAccountPagePath();
// Deletes the saved page when there is one.
void DeleteSavedAccountPage();
