#include "input/screen_dialog.h"

#include <wx/dialog.h>
#include <wx/icon.h>
#include <wx/xrc/xmlres.h>

#include "brand/global_settings.h"

wxDialog* LoadScreenDialog(wxWindow* parent, const char* resource, const char* window_name) {
    wxDialog* dialog = wxXmlResource::Get()->LoadDialog(parent, resource);
    if (dialog == nullptr) return nullptr;
    const wxString icon_file = GetGlobalSettings()->Get("APP_ICON_FILENAME");
    if (!icon_file.empty()) {
        wxIcon icon;
        if (icon.LoadFile(icon_file, wxBITMAP_TYPE_ANY)) dialog->SetIcon(icon);
    }
    dialog->SetName(window_name);
    return dialog;
}
