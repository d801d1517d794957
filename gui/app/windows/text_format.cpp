#include "windows/text_format.h"

#include "core/string_resource.h"

wxString FormatText(const wxString& format, std::initializer_list<wxString> arguments) {
    wxString out;
    auto next = arguments.begin();
    for (auto it = format.begin(); it != format.end(); ++it) {
        const wxUniChar c = *it;
        auto following = it + 1;
        if (c != '%' || following == format.end()) {
            out += c;
            continue;
        }
        const wxUniChar spec = *following;
        if (spec == '%') {
            out += '%';
            ++it;
        } else if (spec == 's' || spec == 'd') {
            if (next != arguments.end()) out += *next++;
            ++it;
        } else {
            out += c;
        }
    }
    return out;
}

wxString FormatString(const char* id, std::initializer_list<wxString> arguments) {
    return FormatText(GetStringResource().Get(id), arguments);
}
