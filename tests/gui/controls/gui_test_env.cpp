/*
 * Sets up one wxWidgets application for the whole gtest program through a global environment. It
 * also implements the helpers the control tests share: pumping events, making solid and holed
 * images, reading pixels, capturing the screen, and a frame tied to its object's lifetime. The
 * environment's SetUp must run before any test makes a window, because every helper relies on
 * wxTheApp or on the toolkit's image and drawing code.
 */
#include "gui_test_env.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/rawbmp.h>
#include <wx/utils.h>

#include <filesystem>
#include <memory>

#include "alsa_file_device.h"

namespace {

// SetUp opens the sound device first and the toolkit after it. TearDown works in reverse: it
// removes the work folder, shuts the application down and releases the device last.
class ToolkitEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Sound devices, for the controls that name them: two file devices.
        device = std::make_unique<AlsaFileDevice>();
        // The instance must be set before wxEntryStart, so that the entry initialises this
        // application object instead of creating its own.
        wxApp::SetInstance(new wxApp);
        // Static storage keeps the argument strings alive after SetUp returns, because the
        // application keeps its argc and argv.
        static char name[] = "controls_gui_test";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        ASSERT_TRUE(wxEntryStart(argc, argv));
        ASSERT_TRUE(wxTheApp->CallOnInit());
        wxInitAllImageHandlers();
        // Load failures go to the test's output, not to a dialog.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        std::filesystem::create_directories(gui_test::WorkDir());
        std::filesystem::create_directories(gui_test::ArtefactDir());
    }
    void TearDown() override {
        std::filesystem::remove_all(gui_test::WorkDir());
        wxTheApp->OnExit();
        wxEntryCleanup();
        device.reset();
    }
    std::unique_ptr<AlsaFileDevice> device;
};

// Registering during static initialisation makes gtest run the environment before the first test,
// and gtest takes ownership of it.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace

namespace gui_test {

// The do-while pumps at least once, even for a zero duration. Yield(true) only yields when not
// already yielding. The 2 ms sleep keeps the loop from spinning.
void Pump(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    do {
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(2);
    } while (std::chrono::steady_clock::now() < end);
}

// The condition is tested before each 5 ms pump and again on return, so it still counts if it
// becomes true just as the time runs out.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition() && std::chrono::steady_clock::now() < end)
        Pump(std::chrono::milliseconds(5));
    return condition();
}

// The hole is painted in the mask colour (1, 2, 3). For a 40 by 40 image it covers x and y from 10
// to 29. A solid colour of exactly (1, 2, 3) would make the whole image transparent.
wxBitmap Solid(int width, int height, const wxColour& colour, bool hole) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    if (hole) {
        image.SetMaskColour(1, 2, 3);
        image.SetRGB(wxRect(width / 4, height / 4, width / 2, height / 2), 1, 2, 3);
    }
    return wxBitmap(image);
}

// The process id in the name keeps runs that happen at the same time apart.
std::string WorkDir() {
    return (std::filesystem::temp_directory_path() / ("sp_controls_" + std::to_string(getpid())))
        .string();
}

std::string ArtefactDir() {
    return ARTEFACT_DIR;
}

std::string SavePng(const wxBitmap& bitmap, const std::string& name) {
    const std::string path = WorkDir() + "/" + name;
    bitmap.ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG);
    return path;
}

wxColour PixelAt(const wxBitmap& bitmap, int x, int y) {
    const wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// The copy is taken from the screen, so it shows whatever covers the window too. Deselecting the
// bitmap before returning ends the memory DC's hold on it.
wxBitmap Capture(wxWindow& window) {
    const wxRect rect = window.GetScreenRect();
    wxBitmap shot(rect.width, rect.height, 24);
    wxMemoryDC memory(shot);
    wxScreenDC screen;
    memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    memory.SelectObject(wxNullBitmap);
    return shot;
}

// The frame is shown, raised and pumped for 30 ms so that it is on screen before a test adds
// controls or input.
TestFrame::TestFrame(const wxSize& size, const wxPoint& at)
    : m_frame(new wxFrame(nullptr, wxID_ANY, "test", at, size, wxBORDER_NONE)) {
    m_frame->Show();
    m_frame->Raise();
    Pump(std::chrono::milliseconds(30));
}

// Destroy only schedules deletion of a top-level window; the short pump lets the toolkit carry it
// out.
TestFrame::~TestFrame() {
    m_frame->Destroy();
    Pump(std::chrono::milliseconds(5));
}

}  // namespace gui_test
