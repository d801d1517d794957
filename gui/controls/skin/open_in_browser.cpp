#include "skin/open_in_browser.h"

#include <wx/filename.h>
#include <wx/uri.h>
#include <wx/utils.h>

spOpenTargetKind ClassifyOpenTarget(const wxString& target, wxString* file_path) {
    const wxString lower = target.Lower();
    if (lower.StartsWith("http://") || lower.StartsWith("https://")) {
        // No control characters or spaces: the link goes out as one argument.
        for (wxUniChar c : target) {
            if (c < 0x21 || c == 0x7F) return spOpenTargetKind::kRefused;
        }
        return spOpenTargetKind::kWebLink;
    }
    wxString path = target;
    if (lower.StartsWith("file:")) path = wxFileName::URLToFileName(target).GetFullPath();
    if (path.empty() || !wxFileName(path).IsAbsolute()) return spOpenTargetKind::kRefused;
    spOpenTargetKind kind = spOpenTargetKind::kRefused;
    if (wxFileName::FileExists(path))
        kind = spOpenTargetKind::kLocalFile;
    else if (wxFileName::DirExists(path))
        kind = spOpenTargetKind::kLocalFolder;
    if (kind != spOpenTargetKind::kRefused && file_path) *file_path = path;
    return kind;
}

bool OpenInBrowser(wxWindow*, const wxString& target) {
    wxString path;
    switch (ClassifyOpenTarget(target, &path)) {
        case spOpenTargetKind::kWebLink:
            return wxLaunchDefaultBrowser(target);
        case spOpenTargetKind::kLocalFile:
        case spOpenTargetKind::kLocalFolder:
            return wxLaunchDefaultApplication(path);
        case spOpenTargetKind::kRefused:
            return false;
    }
    return false;
}
