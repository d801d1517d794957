/*
 * Case-insensitive name matching, plus the two lookups over a media line's formats. Each lookup
 * returns the first match in the line's order, or null.
 */
#include "sdp/session_description.h"

#include <cctype>

namespace telvane::sdp {

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The cast to unsigned char keeps std::tolower defined for bytes above 127.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

const Format* Media::FindByName(std::string_view name) const {
    for (const Format& format : formats) {
        if (SameName(format.name, name)) return &format;
    }
    return nullptr;
}

const Format* Media::FindByPayloadType(int payload_type) const {
    for (const Format& format : formats) {
        if (format.payload_type == payload_type) return &format;
    }
    return nullptr;
}

}  // namespace telvane::sdp
