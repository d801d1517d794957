/*
 * Turns engine bytes into program text one UTF-8 sequence at a time: each run of valid sequences
 * is decoded in one piece, and each invalid byte becomes the Latin-1 character of the same value.
 * DecodeHtmlEntities separately rewrites short decimal character references in text that is
 * already decoded.
 */
#include "core/engine_text.h"

namespace {

// Length of the valid UTF-8 sequence at the start of bytes, 0 when invalid.
size_t ValidSequenceLength(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    size_t length;
    if (lead < 0x80) return 1;
    // Bytes 0x80-0xC1 are continuation bytes or overlong two-byte leads, and bytes above 0xF4
    // would go beyond U+10FFFF, so none of them can start a sequence.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    // A sequence cut off by the end of the text is invalid, so only its lead byte is taken, as one
    // Latin-1 character.
    if (bytes.size() < length) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return 0;
    // Overlong forms, surrogates and values above U+10FFFF.
    const auto second = static_cast<unsigned char>(bytes[1]);
    // Example: E0 80 80 would encode U+0000 in three bytes; a second byte of at least A0 is
    // required, which rejects it.
    if (lead == 0xE0 && second < 0xA0) return 0;
    if (lead == 0xED && second > 0x9F) return 0;
    if (lead == 0xF0 && second < 0x90) return 0;
    if (lead == 0xF4 && second > 0x8F) return 0;
    return length;
}

bool IsDigit(wxUniChar c) {
    return c >= '0' && c <= '9';
}

}  // namespace

wxString DecodeEngineText(const char* text) {
    return text ? DecodeEngineText(std::string_view(text)) : wxString();
}

wxString DecodeEngineText(std::string_view bytes) {
    wxString result;
    size_t run_start = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t length = ValidSequenceLength(bytes.substr(i));
        if (length > 0) {
            i += length;
            continue;
        }
        // The valid run before the bad byte is decoded first, then the byte itself is appended.
        // For 'A' 0xE9 'B', 0xE9 is a three-byte lead followed by a non-continuation byte, so the
        // result is "A", then é, then "B".
        result += wxString::FromUTF8(bytes.data() + run_start, i - run_start);
        result += wxUniChar(static_cast<unsigned int>(static_cast<unsigned char>(bytes[i])));
        ++i;
        run_start = i;
    }
    result += wxString::FromUTF8(bytes.data() + run_start, i - run_start);
    return result;
}

void DecodeHtmlEntities(wxString& text) {
    wxString result;
    const size_t length = text.length();
    size_t i = 0;
    while (i < length) {
        if (text[i] == '&' && i + 1 < length && text[i + 1] == '#') {
            size_t end = i + 2;
            unsigned value = 0;
            // No more than three digits are read. "&#65;" gives "A", while "&#300;" reads 300,
            // which is above 255, so it is copied as written.
            while (end < length && end - (i + 2) < 3 && IsDigit(text[end])) {
                value = value * 10 + (text[end].GetValue() - '0');
                ++end;
            }
            if (end > i + 2 && value >= 1 && value <= 255) {
                result += wxUniChar(value);
                // The semicolon is optional: "&#65x" gives "Ax".
                if (end < length && text[end] == ';') ++end;
                i = end;
                continue;
            }
        }
        result += text[i];
        ++i;
    }
    text = result;
}
