#include "settings/settings_text.h"

#include <wx/convauto.h>

#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

}  // namespace

size_t spSettingsTextConv::ToWChar(wchar_t* dst, size_t dst_length, const char* src,
                                   size_t src_length) const {
    // Without a length the text ends at its NUL, which counts as a character.
    std::string_view bytes(src, src_length == wxNO_LEN ? std::strlen(src) + 1 : src_length);
    const wxBOM mark = wxConvAuto::DetectBOM(bytes.data(), bytes.size());
    if (mark != wxBOM_None && mark != wxBOM_Unknown && mark != wxBOM_UTF8)
        return wxConvAuto().ToWChar(dst, dst_length, src, src_length);
    if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) bytes.remove_prefix(kUtf8Mark.size());

    size_t written = 0;
    while (!bytes.empty()) {
        // Line ends are ASCII, never part of a longer UTF-8 sequence.
        const size_t end = bytes.find_first_of("\r\n");
        const std::string_view line =
            bytes.substr(0, end == std::string_view::npos ? end : end + 1);
        bytes.remove_prefix(line.size());
        const size_t as_utf8 = wxConvUTF8.ToWChar(nullptr, 0, line.data(), line.size());
        const size_t length = as_utf8 == wxCONV_FAILED ? line.size() : as_utf8;
        if (dst != nullptr) {
            if (length > dst_length - written) return wxCONV_FAILED;
            if (as_utf8 != wxCONV_FAILED) {
                wxConvUTF8.ToWChar(dst + written, length, line.data(), line.size());
            } else {
                for (size_t k = 0; k < length; ++k)
                    dst[written + k] = static_cast<wchar_t>(static_cast<unsigned char>(line[k]));
            }
        }
        written += length;
    }
    return written;
}

size_t spSettingsTextConv::FromWChar(char* dst, size_t dst_length, const wchar_t* src,
                                     size_t src_length) const {
    return wxConvUTF8.FromWChar(dst, dst_length, src, src_length);
}
