/*
 * Scans formats character by character instead of handing them to printf, encodes web values byte
 * by byte from UTF-8, and joins the string resource to the formatter.
 */
#include "core/text_format.h"

#include "core/string_resource.h"

wxString FormatText(const wxString& format, std::initializer_list<wxString> arguments) {
    wxString out;
    auto next = arguments.begin();
    for (auto it = format.begin(); it != format.end(); ++it) {
        const wxUniChar c = *it;
        auto following = it + 1;
        // A trailing lone '%' has no following character, so it is copied as is; "50%" stays
        // "50%".
        if (c != '%' || following == format.end()) {
            out += c;
            continue;
        }
        const wxUniChar spec = *following;
        if (spec == '%') {
            out += '%';
            ++it;
        } else if (spec == 's' || spec == 'd') {
            // Extra arguments are ignored and missing ones give nothing; with {"5"} the format "%d
            // of %d" gives "5 of ".
            if (next != arguments.end()) out += *next++;
            ++it;
        } else {
            out += c;
        }
    }
    return out;
}

wxString PercentEncode(const wxString& value) {
    wxString out;
    const wxScopedCharBuffer bytes = value.utf8_str();
    for (const char* p = bytes.data(); *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved)
            out += static_cast<char>(c);
        else
            out += wxString::Format("%%%02X", c);
    }
    return out;
}

wxString FormatString(const char* id, std::initializer_list<wxString> arguments) {
    return FormatText(GetStringResource().Get(id), arguments);
}
