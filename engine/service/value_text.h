#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace telvane::service {

// Texts from the service's headers and bodies are never trusted to be
// terminated or short: every reader here works on views with a length and
// every copy is cut at a limit.

// Longest text one record field keeps (bytes, without the zero).
inline constexpr std::size_t kMaxFieldText = 255;

// Blanks, tabs, CR and LF off both ends.
std::string_view Trim(std::string_view text);

bool EqualsNoCase(std::string_view a, std::string_view b);

// A header value as the service writes it: the head before the first ';'
// and the name=value parameters after it. A quoted value loses its quotes;
// ';' inside quotes does not split.
struct HeaderValue {
    std::string_view head;
    std::vector<std::pair<std::string_view, std::string_view>> params;

    // The first parameter of that name (names compare without case).
    std::optional<std::string_view> Find(std::string_view name) const;
};
HeaderValue SplitHeaderValue(std::string_view value);

// The first of a header's comma-separated values (commas inside quotes do
// not split).
std::string_view FirstListValue(std::string_view value);

// Each "%" with two hex digits becomes one byte; anything else is copied.
// The result is cut at `limit` bytes.
std::string DecodeText(std::string_view raw, std::size_t limit = kMaxFieldText);
// A copy cut at `limit` bytes.
std::string CutText(std::string_view raw, std::size_t limit = kMaxFieldText);

// Decimal integer with an optional sign, read up to the first other
// character; 0 when there are no digits. Saturates at the 32-bit range.
std::int32_t DecimalValue(std::string_view text);
// The unsigned integer that starts the text, or nothing when the text does
// not start with a digit. Saturates at INT32_MAX.
std::optional<std::int32_t> LeadingInteger(std::string_view text);
// Decimal double, read up to the first other character; 0 when none.
double DoubleValue(std::string_view text);

// Body lines of "name: value". Reading stops at the end of the body, at a
// line without a name (an empty line) or at a line that has a name but no
// colon; `malformed` tells the last case apart.
class BodyLines {
  public:
    explicit BodyLines(std::string_view body) : m_rest(body) {}

    struct Line {
        std::string_view name;
        std::string_view value;
    };
    std::optional<Line> Next();
    bool malformed() const { return m_malformed; }

  private:
    std::string_view m_rest;
    bool m_done = false;
    bool m_malformed = false;
};

}  // namespace telvane::service
