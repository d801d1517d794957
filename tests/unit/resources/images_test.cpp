/*
 * Checks the shipped pictures by loading them with wxImage. Every PNG folder must pair each
 * picture with a @2x copy exactly twice its size, the dial pad keys need all four states at one
 * size, and the animation and icon must hold several frames. Logging is turned off, so unreadable
 * files show up only as failed size checks.
 */
#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <set>

#include "resource_files.h"

using namespace resources_test;

namespace {

class Images : public ::testing::Test {
  protected:
    void SetUp() override {
        wxLog::EnableLogging(false);
        // wxInitAllImageHandlers is called only when no PNG handler is registered yet, which
        // avoids registering the handlers a second time.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    }
    wxInitializer init_;
};

wxSize SizeOf(const wxString& path, wxBitmapType type = wxBITMAP_TYPE_ANY) {
    wxImage image;
    // An unreadable file gives 0×0, which every caller's size check rejects.
    if (!image.LoadFile(path, type)) return wxSize(0, 0);
    return image.GetSize();
}

// Every picture comes as name.png and name@2x.png, the second exactly twice
// as large, so that a bitmap bundle can pick either.
void ExpectBothScales(const wxString& folder) {
    wxArrayString files;
    wxDir::GetAllFiles(folder, &files, "*.png", wxDIR_FILES);
    ASSERT_FALSE(files.empty()) << folder;
    int pairs = 0;
    for (const auto& file : files) {
        // Only 1x files start a pair; each 2x file is reached through its 1x partner.
        if (file.EndsWith("@2x.png")) continue;
        const wxString twice = file.BeforeLast('.') + "@2x.png";
        const wxSize one = SizeOf(file);
        ASSERT_GT(one.x, 0) << file;
        ASSERT_TRUE(wxFileName::FileExists(twice)) << twice;
        EXPECT_EQ(SizeOf(twice), one * 2) << twice;
        ++pairs;
    }
    // Every file must be either a 1x picture or its twin. A stray 2x file breaks the count: for
    // example, 3 pairs but 7 files.
    EXPECT_EQ(static_cast<size_t>(pairs * 2), files.size()) << "a 2x picture without its 1x";
}

TEST_F(Images, SkinPicturesComeInBothScales) {
    ExpectBothScales(ResourcePath("skin"));
    ExpectBothScales(ResourcePath("skin/es"));
    ExpectBothScales(ResourcePath("resource"));
    ExpectBothScales(ResourcePath("resource/es"));
}

TEST_F(Images, EveryDialPadKeyHasItsFourStates) {
    for (const char* key : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "star", "pound"}) {
        for (const char* state : {"normal", "hover", "pressed", "disabled"}) {
            const wxString name = wxString::Format("skin/key_%s_%s.png", key, state);
            EXPECT_EQ(SizeOf(ResourcePath(name.utf8_string())), wxSize(80, 44)) << name;
        }
    }
}

TEST_F(Images, LoggingInAnimationMoves) {
    const wxString gif = ResourcePath("resource/logging_in.gif");
    EXPECT_GT(wxImage::GetImageCount(gif, wxBITMAP_TYPE_GIF), 4);
    EXPECT_EQ(SizeOf(gif, wxBITMAP_TYPE_GIF), wxSize(64, 64));
}

TEST_F(Images, IconHoldsTheUsualSizes) {
    const wxString ico = ResourcePath("resource/varnistrale.ico");
    EXPECT_GE(wxImage::GetImageCount(ico, wxBITMAP_TYPE_ICO), 5);
    // The icon must hold at least one readable image with a non-zero width.
    EXPECT_EQ(SizeOf(ico, wxBITMAP_TYPE_ICO).x > 0, true);
}

}  // namespace
