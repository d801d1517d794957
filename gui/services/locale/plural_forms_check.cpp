#include "locale/plural_forms_check.h"

#include <climits>
#include <cstdint>

std::string PluralFormsProblem(std::string_view header) {
    // The toolkit reads the header as a C string and only a rule that a line
    // end closes.
    header = header.substr(0, header.find('\0'));
    constexpr std::string_view kName = "Plural-Forms:";
    const std::size_t at = header.find(kName);
    if (at == std::string_view::npos) return {};
    std::string_view rule = header.substr(at + kName.size());
    const std::size_t end = rule.find('\n');
    if (end == std::string_view::npos) return {};
    rule = rule.substr(0, end);

    if (rule.size() > kPluralFormsMaxBytes) return "plural rule too long";
    int depth = 0;
    std::int64_t number = -1;  // the digits read so far; -1 outside a number
    for (const char c : rule) {
        if (c >= '0' && c <= '9') {
            number = (number < 0 ? 0 : number) * 10 + (c - '0');
            if (number > INT_MAX) return "plural rule number too large";
            continue;
        }
        number = -1;
        if (c == '(' && ++depth > kPluralFormsMaxDepth) return "plural rule nested too deeply";
        if (c == ')' && depth > 0) --depth;
    }
    return {};
}
