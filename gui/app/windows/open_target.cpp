#include "windows/open_target.h"

#include <wx/filefn.h>
#include <wx/utils.h>

bool OpenDocumentOrPage(const wxString& target) {
    const wxString lower = target.Lower();
    if (lower.StartsWith("http://") || lower.StartsWith("https://"))
        return wxLaunchDefaultBrowser(target);
    if (wxFileExists(target)) return wxLaunchDefaultApplication(target);
    return false;
}
