#include "skin/skin_panel.h"
#include "skin/static_picture.h"
#include "xrc/handlers.h"

wxIMPLEMENT_DYNAMIC_CLASS(wxStaticPictureXmlHandler, wxXmlResourceHandler);
wxIMPLEMENT_DYNAMIC_CLASS(spPanelXmlHandler, wxXmlResourceHandler);

wxStaticPictureXmlHandler::wxStaticPictureXmlHandler() {
    AddWindowStyles();
}

bool wxStaticPictureXmlHandler::CanHandle(wxXmlNode* node) {
    return IsOfClass(node, "wxStaticPicture");
}

wxObject* wxStaticPictureXmlHandler::DoCreateResource() {
    XRC_MAKE_INSTANCE(picture, wxStaticPicture)
    picture->Create(m_parentAsWindow, GetID(), GetBitmap("bitmap", wxART_OTHER, GetSize()),
                    GetPosition(), GetSize(), GetStyle("style", wxNO_BORDER), GetName());
    SetupWindow(picture);
    return picture;
}

spPanelXmlHandler::spPanelXmlHandler() {
    XRC_ADD_STYLE(wxTAB_TRAVERSAL);
    XRC_ADD_STYLE(wxWS_EX_VALIDATE_RECURSIVELY);
    XRC_ADD_STYLE(wxALIGN_CENTER);
    XRC_ADD_STYLE(wxALIGN_CENTRE);
    XRC_ADD_STYLE(wxALIGN_LEFT);
    XRC_ADD_STYLE(wxALIGN_TOP);
    XRC_ADD_STYLE(wxALIGN_RIGHT);
    XRC_ADD_STYLE(wxALIGN_BOTTOM);
    XRC_ADD_STYLE(wxALIGN_CENTER_HORIZONTAL);
    XRC_ADD_STYLE(wxALIGN_CENTRE_HORIZONTAL);
    XRC_ADD_STYLE(wxALIGN_CENTER_VERTICAL);
    XRC_ADD_STYLE(wxALIGN_CENTRE_VERTICAL);
    AddWindowStyles();
}

bool spPanelXmlHandler::CanHandle(wxXmlNode* node) {
    return IsOfClass(node, "wxPanel") || IsOfClass(node, "spSkinPanel");
}

wxObject* spPanelXmlHandler::DoCreateResource() {
    XRC_MAKE_INSTANCE(panel, spSkinPanel)
    panel->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(),
                  GetStyle("style", wxTAB_TRAVERSAL), GetName());
    SetupWindow(panel);
    CreateChildren(panel);
    if (wxXmlNode* skin = GetParamNode("bgimg")) {
        // The skin's own properties sit inside the bgimg element.
        wxXmlNode* const panel_node = m_node;
        m_node = skin;
        const wxSize size = GetSize("size");
        const wxBitmap image = GetBitmap("bitmap", wxART_OTHER, size);
        const int alignment = GetStyle("flag", wxALIGN_CENTER);
        m_node = panel_node;
        panel->SetBackgroundBitmap(image, alignment);
    }
    return panel;
}
