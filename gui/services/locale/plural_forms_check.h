#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A catalogue's header (its first translation) may carry the language's
// plural rule, "Plural-Forms: nplurals=N; plural=EXPRESSION;". The toolkit
// parses that line with a recursive parser when it loads the catalogue: a
// rule nested thousands deep overflows the stack at every start, and text
// after the rule's end makes the parser drop what it built without freeing
// it. Real rules are short and shallow: the longest in use, Breton's as
// CLDR writes it, has about 350 characters and parentheses five deep.

constexpr std::size_t kPluralFormsMaxBytes = 1024;
constexpr int kPluralFormsMaxDepth = 32;

// Why the plural rule of this header is not safe to hand to the toolkit: ""
// when the header has none the toolkit would read, or one within the bounds
// above and nothing after its end; else a short reason for a log line. The
// rule is what the toolkit reads: from the first "Plural-Forms:" to the
// line's end.
std::string PluralFormsProblem(std::string_view header);
