/*
 * Tests two text decoders for engine strings. DecodeHtmlEntities rewrites decimal "&#n;"
 * references in place. DecodeEngineText turns bytes into a wxString, keeping valid UTF-8 and
 * reading each byte of an invalid sequence as its own character.
 */
#include <gtest/gtest.h>

#include "wx_printers.h"

#include "core/engine_text.h"

namespace {

TEST(DecodeHtmlEntities, ReplacesCharacterReferences) {
    struct Case {
        const char* in;
        wxString expected;
    };
    // A reference needs at least one digit, and its semicolon is optional at the end of the text.
    // Values such as 0 and 999 are left as written. Only three digits are read, so "&#2410;"
    // decodes 241 and leaves "0;".
    const Case cases[] = {
        {"Espa&#241;a", wxString("Espa") + wxUniChar(241) + "a"},
        {"&#65;&#66;", "AB"},
        {"&#65", "A"},  // reference at the very end
        {"&#", "&#"},   // no digits: left as written
        {"&#;x", "&#;x"},
        {"&#0;", "&#0;"},  // out of range
        {"&#999;", "&#999;"},
        {"&#2410;", wxString(wxUniChar(241)) + "0;"},  // at most three digits
        {"a&b", "a&b"},
        {"&", "&"},
        {"", ""},
    };
    for (const auto& c : cases) {
        wxString text = wxString::FromUTF8(c.in);
        DecodeHtmlEntities(text);
        EXPECT_EQ(text, c.expected) << c.in;
    }
    // A length of 6 shows that the reference became a single character.
    wxString spain("Espa&#241;a");
    DecodeHtmlEntities(spain);
    EXPECT_EQ(spain.length(), 6u);
}

TEST(DecodeEngineText, KeepsValidUtf8AndMapsBadBytesOneByOne) {
    EXPECT_EQ(DecodeEngineText("Espa\xc3\xb1"
                               "a"),
              wxString("Espa") + wxUniChar(241) + "a");
    // A Latin-1 byte in otherwise plain text survives as its character.
    EXPECT_EQ(DecodeEngineText("Espa\xf1"
                               "a"),
              wxString("Espa") + wxUniChar(241) + "a");
    // The sequence is cut short, so it is not valid UTF-8 and each byte comes back as the
    // character with that value. A null pointer gives empty text.
    EXPECT_EQ(DecodeEngineText("\xe2\x82"), wxString(wxUniChar(0xe2)) + wxUniChar(0x82));
    EXPECT_EQ(DecodeEngineText("\xe2\x82\xac 5"), wxString(wxUniChar(0x20ac)) + " 5");
    EXPECT_EQ(DecodeEngineText(static_cast<const char*>(nullptr)), "");
}

}  // namespace
