#include "records/cdr_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <wx/xml/xml.h>

#include "xml/xml_guard.h"

namespace {

struct FieldSlot {
    const char* name;
    wxString spCDR::*field;
};

const FieldSlot kFields[] = {
    {"number", &spCDR::number},
    {"time", &spCDR::time},
    {"year", &spCDR::year},
    {"location", &spCDR::location},
    {"tel_number", &spCDR::tel_number},
    {"amount", &spCDR::amount},
    {"duration", &spCDR::duration},
};

spCDR ReadRecord(const wxXmlNode* record_node) {
    spCDR record;
    for (const wxXmlNode* child = record_node->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE) continue;
        for (const FieldSlot& slot : kFields) {
            if (child->GetName() == slot.name) {
                record.*slot.field = child->GetAttribute("value", wxString());
                break;
            }
        }
    }
    return record;
}

// Attribute text: the markup characters as entities; tab and line ends as
// character references so that reading back does not turn them into
// blanks; other control characters cannot appear in XML 1.0 and are left
// out rather than making the whole file unreadable.
void AppendEscaped(std::string& out, const wxString& text) {
    for (const char c : text.utf8_string()) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
        }
    }
}

}  // namespace

spCDRReadResult ReadCDRFile(const wxString& path, std::vector<spCDR>& records) {
    records.clear();
    struct stat info {};
    if (::stat(path.utf8_string().c_str(), &info) != 0 && errno == ENOENT) {
        return spCDRReadResult::kMissing;
    }
    wxXmlDocument document;
    std::string problem;
    if (!LoadXmlDocument(path, document, wxXMLDOC_NONE, problem)) {
        return spCDRReadResult::kUnreadable;
    }
    for (const wxXmlNode* list = document.GetRoot()->GetChildren(); list; list = list->GetNext()) {
        if (list->GetType() != wxXML_ELEMENT_NODE || list->GetName() != "CDR_list") continue;
        for (const wxXmlNode* node = list->GetChildren(); node; node = node->GetNext()) {
            if (node->GetType() == wxXML_ELEMENT_NODE && node->GetName() == "CDR") {
                records.push_back(ReadRecord(node));
            }
        }
    }
    return spCDRReadResult::kRead;
}

std::string CDRDocumentText(const std::vector<const spCDR*>& records) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<list>\n";
    if (records.empty()) {
        out += "  <CDR_list/>\n";
    } else {
        out += "  <CDR_list>\n";
        for (const spCDR* record : records) {
            out += "    <CDR>\n";
            for (const FieldSlot& slot : kFields) {
                out += "      <";
                out += slot.name;
                out += " value=\"";
                AppendEscaped(out, record->*slot.field);
                out += "\"/>\n";
            }
            out += "    </CDR>\n";
        }
        out += "  </CDR_list>\n";
    }
    out += "</list>\n";
    return out;
}

wxString SetFileAside(const wxString& path) {
    const std::string source = path.utf8_string();
    for (int attempt = 1; attempt < 1000; ++attempt) {
        std::string aside = source + ".unreadable";
        if (attempt > 1) aside += "-" + std::to_string(attempt);
        // link() refuses an existing name, so an earlier set-aside file is
        // never replaced.
        if (::link(source.c_str(), aside.c_str()) == 0) {
            ::unlink(source.c_str());
            return wxString::FromUTF8(aside);
        }
        if (errno != EEXIST) break;
    }
    return wxString();
}
