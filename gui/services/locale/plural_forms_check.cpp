#include "locale/plural_forms_check.h"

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
    // The rule ends at its second ';' ("nplurals=N; plural=EXPRESSION;").
    // The toolkit refuses a rule with more after that, but leaks what it
    // had parsed.
    std::size_t rule_end = rule.find(';');
    if (rule_end != std::string_view::npos) rule_end = rule.find(';', rule_end + 1);
    if (rule_end != std::string_view::npos &&
        rule.find_first_not_of(" \t\v\f\r", rule_end + 1) != std::string_view::npos)
        return "text after the plural rule";
    int depth = 0;
    for (const char c : rule) {
        if (c == '(' && ++depth > kPluralFormsMaxDepth) return "plural rule nested too deeply";
        if (c == ')' && depth > 0) --depth;
    }
    return {};
}
