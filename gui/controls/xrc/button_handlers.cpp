#include "buttons/bitmap_button.h"
#include "buttons/bitmap_toggle_button.h"
#include "buttons/check_buttons.h"
#include "xrc/handlers.h"

#include <wx/filesys.h>
#include <wx/image.h>

#include <memory>

namespace {

// The picture of a file the layout names, read when the button first shows
// it through the file system the layout itself is read with (so a
// language's own pictures are found as the layout's are); exists tells
// whether the file is there at all.
spDeferredBitmap ReadWhenShown(wxFileSystem& layout_files, const wxString& file, bool* exists) {
    if (exists != nullptr) {
        const std::unique_ptr<wxFSFile> probe(layout_files.OpenFile(file));
        *exists = probe != nullptr;
    }
    const wxString folder = layout_files.GetPath();
    return spDeferredBitmap([folder, file] {
        wxFileSystem files;
        files.ChangePathTo(folder, true);
        const std::unique_ptr<wxFSFile> opened(files.OpenFile(file, wxFS_READ | wxFS_SEEKABLE));
        if (opened == nullptr) return wxBitmap();
        const wxImage image(*opened->GetStream());
        return image.IsOk() ? wxBitmap(image) : wxBitmap();
    });
}

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(wxSpBitmapButtonXmlHandler, wxXmlResourceHandler);
wxIMPLEMENT_DYNAMIC_CLASS(wxBitmapToggleButtonXmlHandler, wxXmlResourceHandler);

wxSpBitmapButtonXmlHandler::wxSpBitmapButtonXmlHandler() {
    AddWindowStyles();
}

bool wxSpBitmapButtonXmlHandler::CanHandle(wxXmlNode* node) {
    return IsOfClass(node, "spBitmapButton");
}

wxObject* wxSpBitmapButtonXmlHandler::DoCreateResource() {
    XRC_MAKE_INSTANCE(button, spBitmapButton)
    // Only the picture every button shows at once is read now.
    button->Create(m_parentAsWindow, GetID(), GetBitmap("up", wxART_BUTTON), wxNullBitmap,
                   GetPosition(), GetSize(), GetStyle("style", wxBU_AUTODRAW), wxDefaultValidator,
                   GetName());
    if (GetBool("default", 0)) button->SetDefault();
    SetupWindow(button);
    const auto file = [this](const char* param) { return GetFilePath(GetParamNode(param)); };
    if (!GetParamValue("down").empty())
        button->SetPressedBitmap(ReadWhenShown(GetCurFileSystem(), file("down"), nullptr));
    if (!GetParamValue("hover").empty()) {
        bool exists = false;
        const spDeferredBitmap hover = ReadWhenShown(GetCurFileSystem(), file("hover"), &exists);
        button->SetHoverBitmap(hover, exists);
    } else if (!GetParamValue("focus").empty()) {
        button->SetFocusBitmap(GetBitmap("focus", wxART_OTHER));
    }
    if (!GetParamValue("disabled").empty())
        button->SetDisabledBitmap(ReadWhenShown(GetCurFileSystem(), file("disabled"), nullptr));
    return button;
}

wxBitmapToggleButtonXmlHandler::wxBitmapToggleButtonXmlHandler() {
    XRC_ADD_STYLE(wxBU_AUTODRAW);
    XRC_ADD_STYLE(wxBU_LEFT);
    XRC_ADD_STYLE(wxBU_TOP);
    XRC_ADD_STYLE(wxBU_RIGHT);
    XRC_ADD_STYLE(wxBU_BOTTOM);
    AddWindowStyles();
}

bool wxBitmapToggleButtonXmlHandler::CanHandle(wxXmlNode* node) {
    return IsOfClass(node, "spBitmapToggleButton");
}

wxObject* wxBitmapToggleButtonXmlHandler::DoCreateResource() {
    XRC_MAKE_INSTANCE(button, spBitmapToggleButton)
    button->Create(m_parentAsWindow, GetID(), GetBitmap("unchecked", wxART_OTHER), wxNullBitmap,
                   GetPosition(), GetSize(), GetStyle("style", wxBU_AUTODRAW), wxDefaultValidator,
                   GetName());
    if (!GetParamValue("checked").empty()) {
        button->SetCheckedBitmap(GetBitmap("checked", wxART_OTHER));
    }
    if (!GetParamValue("unchecked").empty()) {
        button->SetUncheckedBitmap(GetBitmap("unchecked", wxART_OTHER));
    }
    button->SetValue(GetBool("value", 0));
    SetupWindow(button);
    return button;
}

wxIMPLEMENT_DYNAMIC_CLASS(spCheckBoxXmlHandler, wxCheckBoxXmlHandler);
wxIMPLEMENT_DYNAMIC_CLASS(spRadioButtonXmlHandler, wxRadioButtonXmlHandler);

wxObject* spCheckBoxXmlHandler::DoCreateResource() {
    if (m_instance == nullptr) m_instance = new spCheckBox;
    return wxCheckBoxXmlHandler::DoCreateResource();
}

wxObject* spRadioButtonXmlHandler::DoCreateResource() {
    if (m_instance == nullptr) m_instance = new spRadioButton;
    return wxRadioButtonXmlHandler::DoCreateResource();
}
