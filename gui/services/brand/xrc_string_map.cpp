/*
 * Reads key/value XRC string files into a map. The XML is loaded with white-space nodes kept. Each
 * qualifying "object" child of the root is paired with its first meaningful text or CDATA child,
 * and that text is stored under the entry's name after passing through the current translations.
 * The helpers pick the value node and apply the translation.
 */
#include "brand/xrc_string_map.h"

#include <wx/translation.h>
#include <wx/xml/xml.h>

#include "xml/xml_guard.h"

namespace {

// Only space, tab, CR and LF count as blank, and an empty text is blank too.
bool IsBlankText(const wxString& text) {
    for (wxUniChar c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    }
    return true;
}

const wxXmlNode* FirstValueNode(const wxXmlNode& entry) {
    for (const wxXmlNode* child = entry.GetChildren(); child; child = child->GetNext()) {
        // CDATA is taken even when it is blank, so a value made only of spaces can be written as
        // CDATA.
        if (child->GetType() == wxXML_CDATA_SECTION_NODE) return child;
        if (child->GetType() == wxXML_TEXT_NODE && !IsBlankText(child->GetContent())) return child;
    }
    return nullptr;
}

wxString Translated(const wxString& value) {
    const wxTranslations* translations = wxTranslations::Get();
    // With no translations set up, the value passes unchanged, as does a value that has no
    // catalogue entry.
    if (translations == nullptr) return value;
    const wxString* translated = translations->GetTranslatedString(value);
    return translated ? *translated : value;
}

}  // namespace

bool LoadXrcStringMap(const wxString& file_name, spStringMap& map, spStringMap* untranslated) {
    if (file_name.empty()) return false;
    wxXmlDocument document;
    std::string problem;
    // Blank text is kept so that a value keeps its surrounding white space.
    if (!LoadXmlDocument(file_name, document, wxXMLDOC_KEEP_WHITESPACE_NODES, problem)) {
        return false;
    }
    const wxXmlNode* root = document.GetRoot();
    for (const wxXmlNode* entry = root->GetChildren(); entry; entry = entry->GetNext()) {
        if (entry->GetType() != wxXML_ELEMENT_NODE || entry->GetName() != "object") continue;
        if (entry->GetAttribute("class") != "wxString") continue;
        const wxString name = entry->GetAttribute("name");
        if (name.empty()) continue;
        const wxXmlNode* value = FirstValueNode(*entry);
        if (value == nullptr) continue;
        // The map gets the translated text and untranslated gets the raw text, so both end up
        // holding the same keys.
        map[name] = Translated(value->GetContent());
        if (untranslated != nullptr) (*untranslated)[name] = value->GetContent();
    }
    return true;
}
