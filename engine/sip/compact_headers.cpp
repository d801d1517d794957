#include "sip/compact_headers.h"

#include <algorithm>
#include <array>

namespace telvane::sip {
namespace {

struct CompactForm {
    std::string_view name;
    char letter;
};

// Tried in this order; the first match wins.
constexpr std::array<CompactForm, 15> kCompactForms = {{
    {"Accept-Contact", 'a'},
    {"Referred-By", 'b'},
    {"Content-Type", 'c'},
    {"Content-Encoding", 'e'},
    {"From", 'f'},
    {"Call-ID", 'i'},
    {"Supported", 'k'},
    {"Content-Length", 'l'},
    {"Contact", 'm'},
    {"Event", 'o'},
    {"Refer-To", 'r'},
    {"Subject", 's'},
    {"To", 't'},
    {"Allow-Events", 'u'},
    {"Via", 'v'},
}};

// The compact form whose full name starts `rest` followed by ':' and at
// least one more byte.
const CompactForm* Match(std::string_view rest) {
    for (const CompactForm& form : kCompactForms) {
        if (rest.size() > form.name.size() + 1 && rest[form.name.size()] == ':' &&
            rest.starts_with(form.name))
            return &form;
    }
    return nullptr;
}

}  // namespace

std::string_view CompactHeaders(std::string_view datagram, std::span<char> buffer) {
    if (datagram.size() >= kCompactLimit || buffer.size() < datagram.size()) return datagram;
    std::size_t in = 0;
    std::size_t out = 0;
    const auto copy = [&](std::size_t count) {
        std::copy_n(datagram.begin() + static_cast<std::ptrdiff_t>(in), count,
                    buffer.begin() + out);
        in += count;
        out += count;
    };
    while (in < datagram.size()) {
        const std::size_t line_feed = datagram.find('\n', in);
        if (line_feed == std::string_view::npos) break;
        copy(line_feed + 1 - in);
        // At a line start: the empty line ends the headers.
        if (in < datagram.size() && datagram[in] == '\r') break;
        if (const CompactForm* form = Match(datagram.substr(in))) {
            buffer[out++] = form->letter;
            in += form->name.size();
        }
    }
    copy(datagram.size() - in);
    return {buffer.data(), out};
}

}  // namespace telvane::sip
