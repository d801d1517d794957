/*
 * Small readers for the service's header values and bodies, all working on length-bounded views.
 * The header splitters cut text at separators outside double quotes and return views into the
 * caller's text. The converters turn those views into record values, using limits and saturation,
 * and BodyLines walks a body as name-value lines.
 */
#include "service/value_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace telvane::service {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Index of the first `separator` outside double quotes, or npos.
std::size_t FindOutsideQuotes(std::string_view text, char separator) {
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Inside quotes a backslash escapes the next character, so \" does not close the quote.
        if (quoted && c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == separator) {
            return i;
        }
    }
    return std::string_view::npos;
}

std::string_view Unquote(std::string_view value) {
    // Both ends must be quotes; a lone quote leaves the value as written.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

}  // namespace

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

std::optional<std::string_view> HeaderValue::Find(std::string_view name) const {
    for (const auto& [key, value] : params) {
        if (EqualsNoCase(key, name)) return value;
    }
    return std::nullopt;
}

HeaderValue SplitHeaderValue(std::string_view value) {
    HeaderValue result;
    std::size_t cut = FindOutsideQuotes(value, ';');
    // The head is everything before the first unquoted ';': for "250;a=1;b="x;y"" it is "250", and
    // the params are a=1 and b=x;y.
    result.head = Trim(value.substr(0, cut));
    while (cut != std::string_view::npos) {
        value.remove_prefix(cut + 1);
        cut = FindOutsideQuotes(value, ';');
        const std::string_view param = value.substr(0, cut);
        const std::size_t equals = param.find('=');
        const std::string_view name = Trim(param.substr(0, equals));
        // Empty segments such as ";;" or ";=5" add no parameter.
        if (name.empty()) continue;
        const std::string_view raw =
            equals == std::string_view::npos ? std::string_view{} : Trim(param.substr(equals + 1));
        result.params.emplace_back(name, Unquote(raw));
    }
    return result;
}

std::string_view FirstListValue(std::string_view value) {
    return Trim(value.substr(0, FindOutsideQuotes(value, ',')));
}

std::string DecodeText(std::string_view raw, std::size_t limit) {
    std::string text;
    text.reserve(raw.size() < limit ? raw.size() : limit);
    for (std::size_t i = 0; i < raw.size() && text.size() < limit; ++i) {
        // All three characters must be present: "%41" becomes "A", while "%4" or "%zz" are copied
        // as they are.
        if (raw[i] == '%' && i + 2 < raw.size() && HexDigit(raw[i + 1]) >= 0 &&
            HexDigit(raw[i + 2]) >= 0) {
            text.push_back(static_cast<char>(HexDigit(raw[i + 1]) * 16 + HexDigit(raw[i + 2])));
            i += 2;
        } else {
            text.push_back(raw[i]);
        }
    }
    return text;
}

std::string CutText(std::string_view raw, std::size_t limit) {
    return std::string(raw.substr(0, limit));
}

std::int32_t DecimalValue(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Capping at INT32_MAX + 1 keeps the 64-bit product from overflowing on long digit runs
        // and lets the sign decide the final value.
        if (value > std::numeric_limits<std::int32_t>::max()) {
            value = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
        }
    }
    // "-2147483648", and any longer negative run, lands exactly on INT32_MIN; positive overflow is
    // clamped below.
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> LeadingInteger(std::string_view text) {
    // A sign is not a digit, so "-5" and "+5" yield nothing here.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    return DecimalValue(text);
}

double DoubleValue(std::string_view text) {
    // from_chars does not accept a leading '+', so it is dropped first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    (void)end;
    // Failure, out-of-range input, infinity and NaN all give 0, while "1.5e3" gives 1500.
    return error == std::errc{} && std::isfinite(value) ? value : 0.0;
}

std::optional<BodyLines::Line> BodyLines::Next() {
    if (m_done || m_rest.empty()) {
        m_done = true;
        return std::nullopt;
    }
    const std::size_t end = m_rest.find('\n');
    std::string_view line = m_rest.substr(0, end);
    // A last line without a newline ends the body; a trailing CR stays in the line, but Trim
    // removes it from both name and value.
    m_rest = end == std::string_view::npos ? std::string_view{} : m_rest.substr(end + 1);
    const std::size_t colon = line.find(':');
    const std::string_view name = Trim(line.substr(0, colon));
    // An empty line, or one starting with ':', ends the lines without marking them malformed.
    if (name.empty()) {
        m_done = true;
        return std::nullopt;
    }
    if (colon == std::string_view::npos) {
        m_done = m_malformed = true;
        return std::nullopt;
    }
    return Line{name, Trim(line.substr(colon + 1))};
}

}  // namespace telvane::service
