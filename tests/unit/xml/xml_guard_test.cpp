/*
 * Tests the XML guard. XmlShapeProblem returns an empty string for an accepted text and a
 * description otherwise. ReadCheckedXmlFile also refuses files by type and size before handing
 * back the bytes. LoadXmlDocument and LoadXrcStringMap are expected to refuse what the guard
 * refuses. The fixture makes a fresh temporary folder for each test, Write places files in it, and
 * the folder is removed afterwards.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <wx/xml/xml.h>

#include "brand/xrc_string_map.h"
#include "xml/xml_guard.h"

namespace {

// Nests depth <a> elements, all closed, at 3 + 4 = 7 characters a level; Nested(2) is
// <a><a></a></a>.
std::string Nested(int depth) {
    std::string text;
    text.reserve(static_cast<std::size_t>(depth) * 7);
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
}

// Entities that expand a thousandfold at each level.
std::string Laughs() {
    std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY l0 \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        text += "<!ENTITY l" + std::to_string(level) + " \"";
        // Each entity refers to the one below it ten times, so l9 stands for 10^9 copies of l0.
        for (int i = 0; i < 10; ++i) text += "&l" + std::to_string(level - 1) + ";";
        text += "\">\n";
    }
    return text + "]>\n<r>&l9;</r>";
}

class XmlGuardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "xml_guard_XXXXXX").string();
        // mkdtemp replaces the XXXXXX inside the buffer, so afterwards pattern holds the new
        // folder's name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern + "/";
    }
    void TearDown() override {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(m_folder, error);
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        std::ofstream(m_folder + name, std::ios::binary) << bytes;
        return m_folder + name;
    }
    std::string m_folder;
};

}  // namespace

TEST(XmlShape, TextsWithinAndBeyondTheLimits) {
    // The unclosed case keeps the first 600000 characters of Nested(400000): 200000 opening tags
    // and no closing tag.
    const struct {
        const char* what;
        std::string text;
        bool accepted;
    } cases[] = {
        {"plain document", "<?xml version=\"1.0\"?><r><a v=\"1\"/></r>", true},
        {"as deep as allowed", Nested(kXmlMaxDepth), true},
        {"one level deeper", Nested(kXmlMaxDepth + 1), false},
        {"deep enough to overflow the toolkit's stack", Nested(200000), false},
        {"deep nesting never closed", Nested(400000).substr(0, 3 * 200000), false},
        {"malformed", "<r><a></r>", false},
        {"empty", "", false},
        {"entity expansion", Laughs(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty problem string means accepted; otherwise the string is printed with the
        // failure.
        EXPECT_EQ(XmlShapeProblem(c.text).empty(), c.accepted) << XmlShapeProblem(c.text);
    }
}

TEST_F(XmlGuardTest, FilesAreReadOnlyWhenRegularSmallAndShallow) {
    std::string bytes;
    std::string problem;
    EXPECT_TRUE(ReadCheckedXmlFile(Write("ok.xml", "<r/>"), bytes, problem)) << problem;
    EXPECT_EQ(bytes, "<r/>");

    EXPECT_FALSE(ReadCheckedXmlFile(Write("deep.xml", Nested(150000)), bytes, problem));
    // A refused file leaves bytes empty rather than partly filled.
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(problem.find("nested deeper"), std::string::npos) << problem;

    // Seven bytes of tags on top of kXmlMaxBytes of spaces puts the file over the size limit.
    std::string huge = "<r>" + std::string(kXmlMaxBytes, ' ') + "</r>";
    EXPECT_FALSE(ReadCheckedXmlFile(Write("huge.xml", huge), bytes, problem));
    EXPECT_NE(problem.find("larger than"), std::string::npos) << problem;

    // A directory, a FIFO and a missing path are each refused; only the directory's message is
    // checked exactly.
    EXPECT_FALSE(ReadCheckedXmlFile(m_folder, bytes, problem));
    EXPECT_EQ(problem, "not a regular file");
    ASSERT_EQ(mkfifo((m_folder + "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(ReadCheckedXmlFile(m_folder + "fifo", bytes, problem));
    EXPECT_FALSE(ReadCheckedXmlFile(m_folder + "missing.xml", bytes, problem));

    wxXmlDocument document;
    // LoadXmlDocument refuses the deep file written above and loads the small one.
    EXPECT_FALSE(LoadXmlDocument(m_folder + "deep.xml", document, wxXMLDOC_NONE, problem));
    ASSERT_TRUE(LoadXmlDocument(m_folder + "ok.xml", document, wxXMLDOC_NONE, problem));
    EXPECT_EQ(document.GetRoot()->GetName(), "r");
}

// Brand and string files go through the same guard as the call records.
TEST_F(XmlGuardTest, DeepStringFileIsRefusedWithoutCrashing) {
    spStringMap map;
    const std::string deep = "<resource><object class=\"wxString\" name=\"A\">x</object>" +
                             Nested(200000) + "</resource>";
    // The deep nesting follows a valid string entry, yet the map stays empty: nothing is kept from
    // a refused file.
    EXPECT_FALSE(LoadXrcStringMap(Write("strings.xrc", deep), map));
    EXPECT_TRUE(map.empty());
}

// Files declared in an encoding that the toolkit converts pass the guard and
// load with their texts; an encoding nothing knows is still refused.
TEST_F(XmlGuardTest, DeclaredEncodingsTheToolkitReadsLoad) {
    // Builds an XRC resource holding one wxString named APP_NAME under the given encoding
    // declaration.
    const auto brand = [](const char* encoding, const std::string& value) {
        return std::string("<?xml version=\"1.0\" encoding=\"") + encoding +
               "\"?>\n<resource><object class=\"wxString\" name=\"APP_NAME\">" + value +
               "</object></resource>\n";
    };
    const struct {
        const char* encoding;
        std::string value;   // as the file holds it
        // In each row, value is the raw text in the declared encoding and loaded is what it must
        // become in UTF-8.
        const char* loaded;  // UTF-8; nullptr: refused
    } cases[] = {
        {"windows-1252", "Caf\xe9 \x80", "Caf\xc3\xa9 \xe2\x82\xac"},
        {"ISO-8859-15", "Caf\xe9 \xa4", "Caf\xc3\xa9 \xe2\x82\xac"},
        {"ISO-8859-1", "Caf\xe9", "Caf\xc3\xa9"},
        {"UTF-8", "Caf\xc3\xa9", "Caf\xc3\xa9"},
        {"x-no-such-encoding", "Cafe", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        // Every case rewrites the same path, so each read sees only that case's declaration.
        const std::string path = Write("Settings.xrc", brand(c.encoding, c.value));
        std::string bytes;
        std::string problem;
        EXPECT_EQ(ReadCheckedXmlFile(path, bytes, problem), c.loaded != nullptr) << problem;
        spStringMap map;
        // The guard and the string map must agree, both accepting or both refusing each encoding.
        ASSERT_EQ(LoadXrcStringMap(path, map), c.loaded != nullptr);
        if (c.loaded != nullptr) {
            EXPECT_EQ(map["APP_NAME"], wxString::FromUTF8(c.loaded));
        }
    }
}
