/*
 * Implements the resource test helpers: paths under the resources folder, rows read from the
 * fixture folder, a reader for wxString key/value XML files that records anything the program
 * would skip or shadow, and a scanner for printf conversions with its prefix check.
 */
#include "resource_files.h"

#include <wx/xml/xml.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

namespace resources_test {

std::string ResourcePath(const std::string& relative) {
    return std::string(RESOURCES_DIR) + "/" + relative;
}

std::vector<std::pair<std::string, std::string>> ReadFixture(const std::string& name) {
    // A missing fixture file gives an empty list of rows.
    std::ifstream in(std::string(FIXTURE_DIR) + "/" + name);
    std::vector<std::pair<std::string, std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string first, rest;
        // Only the first two words are kept; a lone word gives an empty second column, and "-"
        // marks one that is empty on purpose.
        words >> first >> rest;
        rows.emplace_back(first, rest == "-" ? "" : rest);
    }
    return rows;
}

namespace {

bool IsBlank(const wxString& text) {
    for (auto ch : text) {
        if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r') return false;
    }
    return true;
}

}  // namespace

KeyValueFile LoadKeyValueFile(const std::string& path) {
    KeyValueFile file;
    wxXmlDocument doc;
    // Unreadable XML or a missing root leaves parsed false and values empty.
    if (!doc.Load(wxString::FromUTF8(path)) || !doc.GetRoot()) return file;
    file.parsed = true;
    for (auto* node = doc.GetRoot()->GetChildren(); node; node = node->GetNext()) {
        if (node->GetType() != wxXML_ELEMENT_NODE) continue;
        const auto name = node->GetAttribute("name").utf8_string();
        // Any other element, or one without a name, is recorded as a problem and defines nothing.
        if (node->GetName() != "object" || node->GetAttribute("class") != "wxString" ||
            name.empty()) {
            file.problems.push_back("element without a wxString name: " + name);
            continue;
        }
        const wxXmlNode* text = node->GetChildren();
        // The value is the first non-blank text child or any CDATA child; whitespace-only text
        // between elements is passed over.
        while (text && !((text->GetType() == wxXML_TEXT_NODE && !IsBlank(text->GetContent())) ||
                         text->GetType() == wxXML_CDATA_SECTION_NODE)) {
            text = text->GetNext();
        }
        if (!text) {
            file.problems.push_back("no text: " + name);
            continue;
        }
        // The later definition replaces the earlier one and is reported.
        if (file.values.count(name)) file.problems.push_back("defined twice: " + name);
        file.values[name] = text->GetContent().utf8_string();
    }
    return file;
}

std::string Conversions(const std::string& text) {
    std::string found;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        ++i;
        // %% is a literal percent sign, not a conversion.
        if (i < text.size() && text[i] == '%') continue;
        while (i < text.size() && std::strchr("-+ #0123456789.", text[i])) ++i;
        while (i < text.size() && std::strchr("hlLqjzt", text[i])) ++i;
        // A % at the end, or one followed only by flags, width or length, counts as an unknown
        // conversion and ends the scan; e.g. "100%" gives "?".
        if (i >= text.size()) {
            found += '?';
            break;
        }
        const char c = text[i];
        // For example, %-5ld gives "d", while %f, %x and any other letter give "?".
        found += (c == 's') ? 's' : (c == 'd' || c == 'i') ? 'd' : '?';
    }
    return found;
}

bool FitsSignature(const std::string& conversions, const std::string& signature) {
    // conversions must be a leading part of signature: "s" fits "sd", but "d" and "sds" do not.
    return signature.compare(0, conversions.size(), conversions) == 0 &&
           conversions.size() <= signature.size();
}

}  // namespace resources_test
