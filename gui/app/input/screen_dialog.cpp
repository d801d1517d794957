#include "input/screen_dialog.h"

#include <wx/dialog.h>
#include <wx/icon.h>
#include <wx/xrc/xmlres.h>

#include <memory>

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

void CentreOnParentOnceFramed(wxDialog& dialog) {
    dialog.Centre(wxBOTH);
    auto centred_size = std::make_shared<wxSize>(dialog.GetSize());
    dialog.Bind(wxEVT_SIZE, [&dialog, centred_size](wxSizeEvent& event) {
        event.Skip();
        if (!dialog.IsShown() || event.GetSize() == *centred_size) return;
        *centred_size = event.GetSize();
        dialog.Centre(wxBOTH);
    });
}
