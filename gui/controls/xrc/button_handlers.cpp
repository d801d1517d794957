#include "buttons/bitmap_button.h"
#include "buttons/bitmap_toggle_button.h"
#include "xrc/handlers.h"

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
    button->Create(m_parentAsWindow, GetID(), GetBitmap("up", wxART_BUTTON),
                   GetBitmap("down", wxART_BUTTON), GetPosition(), GetSize(),
                   GetStyle("style", wxBU_AUTODRAW), wxDefaultValidator, GetName());
    if (GetBool("default", 0)) button->SetDefault();
    SetupWindow(button);
    if (!GetParamValue("hover").empty()) {
        const wxBitmap hover = GetBitmap("hover", wxART_OTHER);
        if (hover.IsOk()) button->SetHoverBitmap(hover);
    } else if (!GetParamValue("focus").empty()) {
        button->SetFocusBitmap(GetBitmap("focus", wxART_OTHER));
    }
    if (!GetParamValue("disabled").empty()) {
        button->SetDisabledBitmap(GetBitmap("disabled", wxART_OTHER));
    }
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
