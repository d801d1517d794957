#include "notices/open_or_tell.h"

#include <wx/msgdlg.h>

#include "core/string_resource.h"
#include "core/text_format.h"
#include "notices/message_box.h"
#include "skin/open_in_browser.h"

void OpenOrTell(wxWindow* parent, const wxString& target) {
    if (OpenInBrowser(parent, target)) return;
    const bool folder = ClassifyOpenTarget(target) == spOpenTargetKind::kLocalFolder;
    ShowMessageBox(
        FormatString(folder ? "ID_STR_FOLDER_OPENER_FAILED" : "ID_STR_BROWSER_FAILED", {target}),
        GetStringResource().Get("ID_MAIN_FRAME_TITLE"), wxOK | wxICON_WARNING, parent);
}
