#pragma once

#include <string>

#include <wx/string.h>

// The account web page is saved as "index.htm" in the user's data folder.
// It holds the account's own figures (or, for an account page opened by its
// address, the address with the PIN), so it is kept only while its reader
// may look at it: it goes at the program's start, at each call and at quit.

// The folder's "index.htm".
wxString SavedAccountPagePath();
// Deletes the saved page when there is one, and what saves of it cut short
// left beside it.
void DeleteSavedAccountPage();

// The reply with its form's relative address made absolute on host and the
// "timespan" element made to submit the form when it changes.
std::string RewriteAccountPage(const std::string& page, const std::string& host);

// A page that sends the browser on to address at once. An address that
// carries the PIN goes to the browser inside such a page, never on its
// command line, which every user of the computer can read.
std::string ForwardingPage(const std::string& address);

// Writes the page to a private copy beside path and renames it to path
// (paths/locked_save.h); the page's path, "" when it could not be written.
wxString SaveAccountPage(const std::string& page, const wxString& path);
