/*
 * Tests LoadXrcStringMap, which reads the top-level wxString objects of an XRC file into an
 * spStringMap, and also tests NormaliseBuildNumber. Each table case writes a file through the
 * fixture, then checks which keys appear and with what text. The failure cases show that the map
 * is left as it was.
 */
#include "brand/xrc_string_map.h"

#include <optional>
#include <string>
#include <vector>

#include "brand/build_number.h"
#include "brand_fixture.h"

namespace {

// Builds one object element; cls defaults to wxString, the only class the loader keeps.
std::string Entry(const std::string& name, const std::string& content,
                  const std::string& cls = "wxString") {
    return "<object class=\"" + cls + "\" name=\"" + name + "\">" + content + "</object>\n";
}

std::string Resource(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resource>\n" + body + "</resource>\n";
}

struct Expectation {
    const char* key;
    std::optional<std::string> value;  // nullopt: the key is not defined
};

// One table case: a label for SCOPED_TRACE, the whole file text and the expected keys.
struct MapCase {
    const char* what;
    std::string file;
    std::vector<Expectation> expected;
};

// Expected values are written as UTF-8 bytes; the encoding case gives its input byte in Latin-1
// and expects the converted character.
const MapCase kMapCases[] = {
    {"plain text", Resource(Entry("APP_NAME", "Foo")), {{"APP_NAME", "Foo"}}},
    {"CDATA on a line of its own",
     Resource(Entry("URL", "\n    <![CDATA[http://127.0.0.1/?a=1&b=<2>]]>\n  ")),
     {{"URL", "http://127.0.0.1/?a=1&b=<2>"}}},
    {"other text keeps its white space",
     Resource(Entry("T", "\n  two words \n")),
     {{"T", "\n  two words \n"}}},
    {"blank text only defines nothing", Resource(Entry("B", " \t\n ")), {{"B", std::nullopt}}},
    {"a child element only defines nothing",
     Resource(Entry("X", "<inner>v</inner>")),
     {{"X", std::nullopt}}},
    {"first text child wins", Resource(Entry("F", "<b/>first<b/>second")), {{"F", "first"}}},
    {"wrong class is ignored",
     Resource(Entry("ICON", "x.png", "wxBitmap")),
     {{"ICON", std::nullopt}}},
    {"empty name is ignored",
     Resource(Entry("", "lost") + Entry("KEPT", "yes")),
     {{"", std::nullopt}, {"KEPT", "yes"}}},
    {"missing class is ignored",
     Resource("<object name=\"N\">v</object>\n"),
     {{"N", std::nullopt}}},
    {"later duplicate wins", Resource(Entry("D", "one") + Entry("D", "two")), {{"D", "two"}}},
    {"deeper and other elements are ignored",
     Resource("<group>" + Entry("DEEP", "d") + "</group>\n<item name=\"I\">i</item>\n"),
     {{"DEEP", std::nullopt}, {"I", std::nullopt}}},
    {"root of any name", "<settings>" + Entry("R", "r") + "</settings>", {{"R", "r"}}},
    {"escaped text", Resource(Entry("E", "a &amp; b &lt;c&gt;")), {{"E", "a & b <c>"}}},
    {"declared encoding is honoured",
     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<resource>" + Entry("L", "caf\xE9") +
         "</resource>",
     {{"L", "caf\xC3\xA9"}}},
};

using XrcStringMapTest = BrandFixture;

TEST_F(XrcStringMapTest, FixturesLoadByTheEntryRules) {
    for (const MapCase& c : kMapCases) {
        SCOPED_TRACE(c.what);
        spStringMap map;
        // A key set before loading must survive, which shows that the load adds to the map rather
        // than replacing it.
        map["EARLIER"] = "kept";
        ASSERT_TRUE(LoadXrcStringMap(WriteFile("case.xrc", c.file), map));
        EXPECT_EQ(map["EARLIER"], "kept");
        for (const Expectation& e : c.expected) {
            const auto found = map.find(e.key);
            if (!e.value) {
                EXPECT_EQ(found, map.end()) << e.key;
            } else {
                ASSERT_NE(found, map.end()) << e.key;
                // Expectations are UTF-8 bytes, converted before they are compared with the stored
                // wxString.
                EXPECT_EQ(found->second, wxString::FromUTF8(*e.value)) << e.key;
            }
        }
    }
}

TEST_F(XrcStringMapTest, UnreadableFilesFailAndLeaveTheMapAlone) {
    spStringMap map;
    map["A"] = "1";
    EXPECT_FALSE(LoadXrcStringMap("", map));
    EXPECT_FALSE(LoadXrcStringMap(folder + "missing.xrc", map));
    // A malformed file fails as a whole: its A entry of 2 is not applied.
    EXPECT_FALSE(LoadXrcStringMap(
        WriteFile("broken.xrc", "<resource>" + Entry("A", "2") + "<unclosed></resource>"), map));
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map["A"], "1");
    // A resource with no entries still loads successfully.
    EXPECT_TRUE(LoadXrcStringMap(WriteFile("empty.xrc", Resource("")), map));
}

// Traced: "Build 0123-b" gives the first digit run, 0123, then 123; "00 12" uses only the first
// run, which is all zeros, so it falls back to 5060; the 24-digit value comes back whole as text.
TEST(BuildNumber, FirstNumberWithoutLeadingZerosElse5060) {
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"Build 0123-b", "123"},
        {"2.5", "2"},
        {"0", "5060"},
        {"", "5060"},
        {"none", "5060"},
        {"v007", "7"},
        {"00 12", "5060"},
        {"42", "42"},
        {"123456789012345678901234", "123456789012345678901234"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NormaliseBuildNumber(c.value), c.expected) << '"' << c.value << '"';
    }
}

}  // namespace
