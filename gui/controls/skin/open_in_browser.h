#pragma once
// Opens a link in the system's browser or a local file in its application.
#include <wx/string.h>
#include <wx/window.h>

// Only http and https links reach the browser, and only existing local files
// and folders (a path or a file: URL) their default application; anything
// else is refused, so nothing from a page or a setting is handed to a shell.
bool OpenInBrowser(wxWindow* parent, const wxString& target);

enum class spOpenTargetKind { kWebLink, kLocalFile, kLocalFolder, kRefused };
// How OpenInBrowser would treat the target; file_path gets the local path.
spOpenTargetKind ClassifyOpenTarget(const wxString& target, wxString* file_path = nullptr);
