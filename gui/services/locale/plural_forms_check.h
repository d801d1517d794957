#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A catalogue's header (its first translation) may carry the language's
// plural rule, "Plural-Forms: nplurals=N; plural=EXPRESSION;". The toolkit
// parses that line with a recursive parser and evaluates the expression
// recursively in int arithmetic: a rule nested thousands deep overflows the
// stack at every start, a number beyond int wraps (and a remainder of
// INT_MIN by -1 traps). Real rules are short and shallow: the longest in
// use, as CLDR writes Breton's, has about 330 characters and parentheses
// five deep, and no number past a million.

constexpr std::size_t kPluralFormsMaxBytes = 1024;
constexpr int kPluralFormsMaxDepth = 32;

// Why the plural rule of this header is not safe to hand to the toolkit:
// "" when the header has none the toolkit would read, or one within the
// bounds above; else a short reason for a log line. The rule is what the
// toolkit reads: from the first "Plural-Forms:" to the line's end.
std::string PluralFormsProblem(std::string_view header);
