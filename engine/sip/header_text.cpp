#include "sip/header_text.h"

#include <algorithm>

namespace telvane::sip {
namespace {

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

bool IsAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool SafeHeaderText(std::string_view text) {
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return IsControl(static_cast<unsigned char>(c)); });
}

bool SafeUriUser(std::string_view text) {
    constexpr std::string_view kBreaking = " <>\"@;\\,?[]{}|^`";
    return SafeHeaderText(text) && text.find_first_of(kBreaking) == std::string_view::npos;
}

bool SafeHost(std::string_view text) {
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return IsAlnum(u) || c == '.' || c == '-';
    });
}

bool SafeToken(std::string_view text) {
    constexpr std::string_view kTokenMarks = "-.!%*_+`'~";
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [&](char c) {
        const auto u = static_cast<unsigned char>(c);
        return IsAlnum(u) || kTokenMarks.find(c) != std::string_view::npos;
    });
}

std::string QuotedDisplayName(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

}  // namespace telvane::sip
