/*
 * Paints spAudioMeter and spAudioScale into memory bitmaps and reads single pixels back. It checks
 * where segments, gaps and colours fall for given ranges, values, gaps, line settings and styles,
 * and how the setters treat values out of bounds. Each control is a child of a shown TestFrame,
 * but it is drawn straight into a wxMemoryDC through its Draw method. The pixels therefore don't
 * depend on what the screen shows.
 */
#include <gtest/gtest.h>
#include <wx/dcmemory.h>

#include "gui_test_env.h"
#include "meters/audio_meter.h"
#include "meters/audio_scale.h"

using gui_test::PixelAt;

namespace {

// These are the colours the cases expect. The background is white because each test sets it on the
// control.
const wxColour kBackground(255, 255, 255);
const wxColour kDarkGreen(0, 128, 0);
const wxColour kGreen(0, 255, 0);
const wxColour kYellow(255, 255, 0);
const wxColour kRed(255, 0, 0);

// Deselecting the bitmap before returning finishes the DC's drawing into it.
template <typename Control>
wxBitmap Paint(Control& control, const wxSize& size) {
    wxBitmap bitmap(size.x, size.y, 24);
    wxMemoryDC dc(bitmap);
    control.Draw(dc, size);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

struct MeterCase {
    const char* name;
    long style;
    int range, value;
    wxSize size;
    int bar_gap, line_gap, line;
    // Pixels along the middle of the meter: {coordinate along, colour}.
    std::vector<std::pair<int, wxColour>> pixels;
};

}  // namespace

TEST(AudioMeter, PaintsItsSegments) {
    gui_test::TestFrame frame;
    // Worked case one: 100 pixels over a range of 10 gives 10-pixel segments, and a bar gap of 1
    // leaves pixel 9 of each blank. A value of 5 fills segments 0 to 4, up to pixel 48, and leaves
    // 49 onward as background. By the listed pixels, segments 0 and 1 are dark green, segments 2
    // to 4 green, 6 yellow, and 8 and 9 red. At 105 pixels the segments stay 10 wide, and the 5
    // left-over pixels stay background. In "lines", a line of 2 with a line gap of 1 paints
    // stripes at 0-1, 3-4 and 6-7 inside the segment. Vertical meters count segments up from the
    // bottom row 99.
    const MeterCase cases[] = {
        {"half of a 100-pixel meter",
         0,
         10,
         5,
         {100, 20},
         1,
         0,
         1,
         {{0, kDarkGreen},
          {8, kDarkGreen},
          {9, kBackground},
          {10, kDarkGreen},
          {20, kGreen},
          {48, kGreen},
          {49, kBackground},
          {50, kBackground},
          {99, kBackground}}},
        {"full meter leaves the remainder dark",
         0,
         10,
         10,
         {105, 20},
         1,
         0,
         1,
         {{60, kYellow},
          {79, kBackground},
          {80, kRed},
          {98, kRed},
          {99, kBackground},
          {100, kBackground},
          {104, kBackground}}},
        {"no gap",
         0,
         10,
         2,
         {100, 20},
         0,
         0,
         1,
         {{9, kDarkGreen}, {19, kDarkGreen}, {20, kBackground}}},
        {"part of a segment",
         0,
         10,
         1,
         {200, 20},
         1,
         0,
         1,
         {{0, kDarkGreen}, {18, kDarkGreen}, {19, kBackground}, {20, kBackground}}},
        {"lines",
         0,
         10,
         1,
         {100, 20},
         1,
         1,
         2,
         {{0, kDarkGreen},
          {1, kDarkGreen},
          {2, kBackground},
          {3, kDarkGreen},
          {6, kDarkGreen},
          {7, kDarkGreen},
          {8, kBackground},
          {9, kBackground}}},
        {"value zero", 0, 10, 0, {100, 20}, 1, 0, 1, {{0, kBackground}, {50, kBackground}}},
        {"right-aligned horizontal draws nothing",
         wxALIGN_RIGHT,
         10,
         10,
         {100, 20},
         1,
         0,
         1,
         {{0, kBackground}, {99, kBackground}}},
        {"vertical without bottom alignment draws nothing",
         wxVERTICAL,
         10,
         10,
         {20, 100},
         1,
         0,
         1,
         {{0, kBackground}, {99, kBackground}}},
        {"vertical from the bottom",
         long{wxVERTICAL} | wxALIGN_BOTTOM,
         10,
         3,
         {20, 100},
         1,
         0,
         1,
         {{99, kDarkGreen},
          {91, kDarkGreen},
          {90, kBackground},
          {89, kDarkGreen},
          {79, kGreen},
          {71, kGreen},
          {70, kBackground},
          {0, kBackground}}},
    };
    for (const auto& c : cases) {
        auto* meter = new spAudioMeter;
        ASSERT_TRUE(
            meter->Create(frame.get(), wxID_ANY, c.range, wxDefaultPosition, c.size, c.style));
        meter->SetBackgroundColour(kBackground);
        meter->SetBarGap(c.bar_gap);
        meter->SetLineGap(c.line_gap);
        meter->SetLine(c.line);
        meter->SetValue(c.value);
        const wxBitmap shown = Paint(*meter, c.size);
        // A vertical meter is sampled down its middle column, a horizontal one along its middle
        // row.
        const bool vertical = c.style & wxVERTICAL;
        for (const auto& [at, colour] : c.pixels) {
            const int x = vertical ? c.size.x / 2 : at;
            const int y = vertical ? at : c.size.y / 2;
            EXPECT_EQ(PixelAt(shown, x, y), colour) << c.name << " at " << at;
        }
        // Each case's meter is destroyed before the next one is made on the same frame.
        meter->Destroy();
    }
}

// The range is 10, so 11 and -1 are both ignored and the value stays 0. A line of 0 and a line gap
// of -1 are ignored too, while a bar gap of 0 is accepted.
TEST(AudioMeter, IgnoresValuesOutOfBounds) {
    gui_test::TestFrame frame;
    auto* meter = new spAudioMeter;
    ASSERT_TRUE(meter->Create(frame.get(), wxID_ANY, 10));
    meter->SetValue(11);
    meter->SetValue(-1);
    EXPECT_EQ(meter->GetValue(), 0);
    meter->SetLine(0);
    meter->SetLineGap(-1);
    meter->SetBarGap(0);
    EXPECT_EQ(meter->GetLine(), 1);
    EXPECT_EQ(meter->GetLineGap(), 0);
    EXPECT_EQ(meter->GetBarGap(), 0);
}

// With 10 steps across 100 pixels, bar n occupies x from 10(n-1) to 10(n-1)+8 and rises 10n pixels
// from the bottom. Bars up to the value of 5 are green; the rest are the grey shadow.
TEST(AudioScale, PaintsAStaircase) {
    gui_test::TestFrame frame;
    auto* scale = new spAudioScale;
    ASSERT_TRUE(scale->Create(frame.get(), wxID_ANY, 10, wxDefaultPosition, wxSize(100, 100)));
    scale->SetBackgroundColour(kBackground);
    scale->SetValue(5, false);
    const wxBitmap shown = Paint(*scale, wxSize(100, 100));
    const wxColour shadow(192, 192, 192);
    EXPECT_EQ(PixelAt(shown, 0, 95), kGreen);       // bar 1: x 0..8, y 90..99
    EXPECT_EQ(PixelAt(shown, 0, 85), kBackground);  // above bar 1
    EXPECT_EQ(PixelAt(shown, 9, 95), kBackground);  // gap
    EXPECT_EQ(PixelAt(shown, 44, 55), kGreen);      // bar 5: x 40..48, y 50..99
    EXPECT_EQ(PixelAt(shown, 54, 45), shadow);      // bar 6: x 50..58, y 40..99
    EXPECT_EQ(PixelAt(shown, 94, 1), shadow);       // bar 10 reaches the top
    EXPECT_EQ(scale->GetShownPercent(), 100);       // 5 of 10 shows as 100%
}

TEST(AudioScale, ClicksSetTheValueAndNotify) {
    gui_test::TestFrame frame;
    auto* scale = new spAudioScale;
    ASSERT_TRUE(scale->Create(frame.get(), wxID_ANY, 10, wxDefaultPosition, wxSize(100, 20)));
    // The mapping from x position to value over a width of 100 is pinned at three points. 44 falls
    // in bar 5 (x 40..48).
    EXPECT_EQ(scale->ValueAt(0, 100), 0);
    EXPECT_EQ(scale->ValueAt(99, 100), 10);
    EXPECT_EQ(scale->ValueAt(44, 100), 5);
    std::vector<std::pair<int, long>> events;
    scale->Bind(wxEVT_SLIDER, [&](wxCommandEvent& e) {
        events.push_back({e.GetInt(), e.GetExtraLong()});
    });
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetPosition(wxPoint(44, 10));
    scale->ProcessWindowEvent(press);
    EXPECT_EQ(scale->GetValue(), 5);
    scale->ProcessWindowEvent(press);  // same value: no event
    scale->SetValue(7, false);
    scale->SetValue(11, true);
    // Only the first press sends an event, with value 5 and 10 in GetExtraLong. The repeated press
    // keeps the same value, SetValue with false does not notify, and 11 is beyond the 10 steps.
    EXPECT_EQ(events, (std::vector<std::pair<int, long>>{{5, 10}}));
    scale->SetSteps(0);
    // A step count of 0 is ignored, so the steps stay 10.
    EXPECT_EQ(scale->GetSteps(), 10);
    scale->SetBarGap(0);
    EXPECT_EQ(scale->GetBarGap(), 0);
}
