#pragma once

#include <wx/image.h>

#include <string>
#include <vector>

class wxWindow;

// Contrast of two colours as the WCAG defines it: 1 (same) to 21 (black on
// white).
double ContrastRatio(const wxColour& first, const wxColour& second);

// Where a top-level window stands on the screen with the window manager's
// frame around it, as the X server has it.
wxRect FramedRect(const wxWindow& top);

// What the screen shows of a top-level window and its frame, kept as a PNG
// file.
wxImage Picture(const wxWindow& top, const wxString& file);

// Labels shown in the window that need more room than their control has,
// one line each ("ID_X \"text\": needs 120x18, has 100x18").
std::vector<std::string> ClippedLabels(const wxWindow& top);

// Texts drawn by the program (static and clickable texts) whose darkest or
// lightest pixel stands out from the most common colour behind them by less
// than min_ratio, one line each, with the ratio measured on picture.
std::vector<std::string> FaintTexts(const wxWindow& top, const wxImage& picture,
                                    double min_ratio = 4.5);

// Buttons whose lower edge comes nearer than min_gap pixels to the bottom
// of the window's client area, one line each ("wxID_OK \"Log in\": 4 px").
std::vector<std::string> ButtonsAtTheBottomEdge(const wxWindow& top, int min_gap = 8);

// Labels and buttons nearer than min_gap pixels to the left or right edge of
// the window's client area, one line each.
std::vector<std::string> ControlsAtTheSideEdges(const wxWindow& top, int min_gap = 8);

// Buttons side by side with less than min_gap pixels between them (or
// overlapping), one line a pair.
std::vector<std::string> CrowdedButtons(const wxWindow& top, int min_gap = 6);

// A band the window manager draws under the window (the grips of a window
// the user may resize) that is thicker than the frame at its sides; empty
// when there is none.
std::string StripUnderTheWindow(const wxWindow& top);
