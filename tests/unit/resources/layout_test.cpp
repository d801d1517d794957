/*
 * Checks each layout file against what the windows look up in it. The suite runs once for the full
 * layout the brand file names and once for the minimal one. SetUp loads the XML and collects the
 * top-level resource names, every named object and every picture path. The tests compare these
 * with fixture lists and with files on disk, and PropertyOf finds a named object's property text
 * for the Help menu check.
 */
#include <gtest/gtest.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/xml/xml.h>

#include <set>
#include <string>
#include <vector>

#include "resource_files.h"

using namespace resources_test;

namespace {

// Property elements whose text names a picture file.
const std::set<wxString> kBitmapProperties = {
    "bitmap",  "up",        "down",  "hover",        "focus",          "disabled",
    "checked", "unchecked", "bgbmp", "trackbar_bmp", "bgbmp_disabled", "trackbar_bmp_disabled"};

struct LayoutCase {
    const char* file;     // empty: the one the brand file names
    const char* fixture;  // what the windows look up in it
};

class Layout : public ::testing::TestWithParam<LayoutCase> {
  protected:
    void SetUp() override {
        const auto brand = LoadKeyValueFile(ResourcePath("Settings.xrc"));
        const std::string file = GetParam().file;
        // at() throws if the brand file lacks the key, so SetUp fails instead of loading an empty
        // path.
        path_ = ResourcePath(file.empty() ? brand.values.at("GUI_RESOURCE_FILENAME") : file);
        ASSERT_TRUE(doc_.Load(wxString::FromUTF8(path_)));
        // Only direct element children of the root count as top-level resources, found by their
        // name attribute.
        for (auto* node = doc_.GetRoot()->GetChildren(); node; node = node->GetNext()) {
            if (node->GetType() == wxXML_ELEMENT_NODE) top_.insert(node->GetAttribute("name"));
        }
        Walk(doc_.GetRoot());
    }

    void Walk(const wxXmlNode* node) {
        for (auto* child = node->GetChildren(); child; child = child->GetNext()) {
            if (child->GetType() != wxXML_ELEMENT_NODE) continue;
            // Named objects at any depth go here, so top-level ones end up in both sets.
            if (child->GetName() == "object" && child->HasAttribute("name")) {
                names_.insert(child->GetAttribute("name"));
            }
            // A picture is named either by one of the known property elements or by the text of a
            // wxBitmap object.
            if (kBitmapProperties.count(child->GetName()) ||
                (child->GetName() == "object" && child->GetAttribute("class") == "wxBitmap")) {
                // Trimming both sides strips the indentation and newlines around the element's
                // text.
                pictures_.insert(child->GetNodeContent().Trim().Trim(false));
            }
            Walk(child);
        }
    }

    // The text of the named object's property element, "" without one.
    wxString PropertyOf(const wxString& name, const wxString& property) const {
        return PropertyOf(doc_.GetRoot(), name, property);
    }
    // Depth first, the first named object with that property wins; a matching object without it
    // lets the search go on into its children.
    static wxString PropertyOf(const wxXmlNode* node, const wxString& name,
                               const wxString& property) {
        for (auto* child = node->GetChildren(); child; child = child->GetNext()) {
            if (child->GetType() != wxXML_ELEMENT_NODE) continue;
            if (child->GetName() == "object" && child->GetAttribute("name") == name) {
                for (auto* p = child->GetChildren(); p; p = p->GetNext())
                    if (p->GetName() == property) return p->GetNodeContent();
            }
            const wxString found = PropertyOf(child, name, property);
            // An empty property text counts as not found, so the search moves on to the next
            // sibling.
            if (!found.empty()) return found;
        }
        return {};
    }

    std::string path_;
    wxXmlDocument doc_;
    std::set<wxString> top_, names_, pictures_;
    wxInitializer init_;
};

TEST_P(Layout, HoldsEveryScreenAndControlTheWindowsLookUp) {
    for (const auto& [kind, name] : ReadFixture(GetParam().fixture)) {
        // Rows of kind "resource" must be top-level screens; any other kind is looked for among
        // all named objects.
        const auto& where = kind == "resource" ? top_ : names_;
        EXPECT_TRUE(where.count(wxString::FromUTF8(name))) << kind << " " << name;
    }
}

// Picture paths are relative to the layout file; each needs its 2x twin.
// A "locale:" picture has its common copy, and Spanish has its own.
TEST_P(Layout, EveryPictureItNamesExistsInBothScales) {
    ASSERT_FALSE(pictures_.empty());
    // Picture paths are resolved against the folder holding the layout file.
    const wxString folder = wxFileName(wxString::FromUTF8(path_)).GetPath() + "/";
    for (wxString picture : pictures_) {
        std::vector<wxString> copies;
        // StartsWith strips the prefix into picture; e.g. "locale:skin/btn.png" checks both
        // skin/es/btn.png and skin/btn.png.
        if (picture.StartsWith("locale:", &picture)) {
            copies.push_back(picture.BeforeLast('/') + "/es/" + picture.AfterLast('/'));
        }
        copies.push_back(picture);
        for (const wxString& copy : copies) {
            EXPECT_TRUE(wxFileName::FileExists(folder + copy)) << copy;
            // The 2x name always ends in .png, whatever the extension of the 1x file.
            EXPECT_TRUE(wxFileName::FileExists(folder + copy.BeforeLast('.') + "@2x.png")) << copy;
        }
    }
}

// The Help menu's local document item opens the page its label names.
TEST_P(Layout, LocalDocumentItemOpensThePageItsLabelNames) {
    wxString label = PropertyOf("ID_MENUITEM_HELP_ABOUT_LOCAL", "label");
    // Drops the mnemonic marker, e.g. "&About" becomes "About".
    label.Replace("&", "");
    ASSERT_FALSE(label.empty());
    const auto brand = LoadKeyValueFile(ResourcePath("Settings.xrc"));
    const wxString page = wxString::Format(wxString::FromUTF8(brand.values.at("LOCAL_ABOUT_FILE")),
                                           wxString(RESOURCES_DIR));
    wxFFile file(page);
    wxString text;
    ASSERT_TRUE(file.IsOpened() && file.ReadAll(&text)) << page;
    // Both the page title and its first-level heading must begin with the label.
    EXPECT_TRUE(text.Contains("<title>" + label)) << label << " in " << page;
    EXPECT_TRUE(text.Contains("<h1>" + label)) << label << " in " << page;
}

// The shipped brand is the full dialer; a brand with DIALER_TYPE "minimal"
// names skin_minimal.xrc instead.
INSTANTIATE_TEST_SUITE_P(BothDialers, Layout,
                         ::testing::Values(LayoutCase{"", "layout_ids.txt"},
                                           LayoutCase{"skin_minimal.xrc",
                                                      "layout_ids_minimal.txt"}));

}  // namespace
