/*
 * XRC handlers that build the two custom controls from resource files. Each CanHandle claims its
 * class name, and DoCreateResource creates the control, applies the optional parameters and hands
 * the control to SetupWindow for the common window settings. The list box handler also claims
 * "item" nodes, but only while it is building one of its own boxes. It sets m_inside_box and
 * m_box, walks the content node with CreateChildrenPrivately so that each item comes back through
 * DoCreateResource, and then clears both.
 */
#include <wx/stattext.h>

#include "text/clickable_text.h"
#include "text/image_list_box.h"
#include "xrc/handlers.h"

wxIMPLEMENT_DYNAMIC_CLASS(wxClickableTextXmlHandler, wxXmlResourceHandler);
wxIMPLEMENT_DYNAMIC_CLASS(wxImageListBoxXmlHandler, wxXmlResourceHandler);

// "wxALIGN_CENTER" is deliberately not a style name of this class.
wxClickableTextXmlHandler::wxClickableTextXmlHandler() {
    // Only these names and those added by AddWindowStyles are understood by GetStyle in the
    // "style" parameter.
    XRC_ADD_STYLE(wxST_NO_AUTORESIZE);
    XRC_ADD_STYLE(wxALIGN_LEFT);
    XRC_ADD_STYLE(wxALIGN_RIGHT);
    XRC_ADD_STYLE(wxALIGN_CENTRE);
    AddWindowStyles();
}

bool wxClickableTextXmlHandler::CanHandle(wxXmlNode* node) {
    return IsOfClass(node, "spClickableText");
}

wxObject* wxClickableTextXmlHandler::DoCreateResource() {
    XRC_MAKE_INSTANCE(text, spClickableText)
    text->Create(m_parentAsWindow, GetID(), GetText("label"), GetPosition(), GetSize(),
                 GetStyle("style", 0), wxDefaultValidator, GetName());
    // Without hover_color the control keeps the hover colour it already has.
    if (HasParam("hover_color")) text->SetHoverColour(GetColour("hover_color"));
    SetupWindow(text);
    return text;
}

wxImageListBoxXmlHandler::wxImageListBoxXmlHandler() {
    XRC_ADD_STYLE(wxHORIZONTAL);
    XRC_ADD_STYLE(wxVERTICAL);
    AddWindowStyles();
}

bool wxImageListBoxXmlHandler::CanHandle(wxXmlNode* node) {
    // Outside a box, "item" nodes are left to other handlers.
    return IsOfClass(node, "spImageListBox") || (m_inside_box && node->GetName() == "item");
}

wxObject* wxImageListBoxXmlHandler::DoCreateResource() {
    // An item adds one row to the box being built and returns null, since it is no object of its
    // own. An item whose bitmap is not usable or whose label is empty adds nothing.
    if (m_node->GetName() == "item") {
        const wxBitmap image = GetBitmap("bitmap", wxART_OTHER);
        const wxString label = GetParamValue("label");
        if (image.IsOk() && !label.empty()) m_box->Append(image, label);
        return nullptr;
    }
    XRC_MAKE_INSTANCE(box, spImageListBox)
    box->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), GetStyle("style", 0),
                wxDefaultValidator, GetName());
    // Both fields are needed while the children are created and are cleared right after, so a
    // later "item" elsewhere is not claimed.
    m_inside_box = true;
    m_box = box;
    if (wxXmlNode* content = GetParamNode("content")) CreateChildrenPrivately(box, content);
    m_inside_box = false;
    m_box = nullptr;
    if (HasParam("text_gap")) box->SetTextGap(GetDimension("text_gap"));
    if (HasParam("cell_gap")) box->SetCellGap(GetDimension("cell_gap"));
    // -1 means no selection; for example "2" selects the third row.
    const long selection = GetLong("selection", -1);
    if (selection != -1) box->SetSelection(selection);
    SetupWindow(box);
    return box;
}
