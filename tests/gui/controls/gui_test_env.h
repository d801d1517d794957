#pragma once
// Real toolkit windows for the control tests: one application object for
// the whole program, and helpers to let the toolkit work and to make images.
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <chrono>
#include <functional>
#include <string>

namespace gui_test {

// Lets the toolkit handle events for about that long.
void Pump(std::chrono::milliseconds duration = std::chrono::milliseconds(50));
// Lets the toolkit run until the condition holds (true) or the time is up.
bool PumpUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

// A solid image, optionally with a transparent square in its middle.
wxBitmap Solid(int width, int height, const wxColour& colour, bool hole = false);
// Saves an image as PNG under a folder of this test run; returns the path.
std::string SavePng(const wxBitmap& bitmap, const std::string& name);
// A folder for this run's files.
std::string WorkDir();
// Where artefacts (screenshots) go: the build folder.
std::string ArtefactDir();

// The colour at a pixel of a bitmap.
wxColour PixelAt(const wxBitmap& bitmap, int x, int y);
// What a window shows on screen now.
wxBitmap Capture(wxWindow& window);

// A shown top-level frame at a fixed place, destroyed with the object.
class TestFrame {
  public:
    explicit TestFrame(const wxSize& size = wxSize(400, 300), const wxPoint& at = wxPoint(50, 50));
    ~TestFrame();
    wxFrame* operator->() { return m_frame; }
    wxFrame* get() { return m_frame; }

  private:
    wxFrame* m_frame;
};

}  // namespace gui_test
