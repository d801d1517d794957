#include <wx/font.h>
#include <wx/fontenum.h>
#include <wx/fontmap.h>
#include <wx/tokenzr.h>

#include "xrc/handlers.h"

wxIMPLEMENT_DYNAMIC_CLASS(wxFontXmlHandler, wxXmlResourceHandler);

wxFontXmlHandler::wxFontXmlHandler() = default;

bool wxFontXmlHandler::CanHandle(wxXmlNode* node) {
    return IsOfClass(node, "wxFont");
}

namespace {

wxFontFamily FamilyOf(const wxString& name) {
    if (name == "decorative") return wxFONTFAMILY_DECORATIVE;
    if (name == "roman") return wxFONTFAMILY_ROMAN;
    if (name == "script") return wxFONTFAMILY_SCRIPT;
    if (name == "swiss") return wxFONTFAMILY_SWISS;
    if (name == "modern") return wxFONTFAMILY_MODERN;
    return wxFONTFAMILY_DEFAULT;
}

wxString FirstInstalledFace(const wxString& faces) {
    const wxArrayString installed = wxFontEnumerator::GetFacenames();
    wxStringTokenizer names(faces, ",");
    while (names.HasMoreTokens()) {
        const wxString name = names.GetNextToken().Strip(wxString::both);
        for (const wxString& face : installed) {
            if (face.CmpNoCase(name) == 0) return face;
        }
    }
    return wxString();
}

}  // namespace

// The encoding is looked up without asking the user: a layout loads silently.
wxObject* wxFontXmlHandler::DoCreateResource() {
    const wxString style = GetParamValue("style");
    const wxString weight = GetParamValue("weight");
    wxFontEncoding encoding = wxFONTENCODING_DEFAULT;
    if (const wxString charset = GetParamValue("encoding"); !charset.empty()) {
        encoding = wxFontMapper::Get()->CharsetToEncoding(charset, false);
        if (encoding == wxFONTENCODING_SYSTEM) encoding = wxFONTENCODING_DEFAULT;
    }
    wxString face;
    if (const wxString faces = GetParamValue("face"); !faces.empty()) {
        face = FirstInstalledFace(faces);
    }
    return new wxFont(GetLong("size", 12), FamilyOf(GetParamValue("family")),
                      style == "italic"  ? wxFONTSTYLE_ITALIC
                      : style == "slant" ? wxFONTSTYLE_SLANT
                                         : wxFONTSTYLE_NORMAL,
                      weight == "bold"    ? wxFONTWEIGHT_BOLD
                      : weight == "light" ? wxFONTWEIGHT_LIGHT
                                          : wxFONTWEIGHT_NORMAL,
                      GetBool("underlined", 0), face, encoding);
}
