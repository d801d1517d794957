/*
 * Checks a shown wxWidgets window on GTK for labels that do not fit, text too faint to read,
 * controls too near the window's edges or each other, and a thick band the window manager draws
 * under it. Each check returns one readable line per problem, and an empty result means nothing
 * was found. Every check walks the window's shown descendants through ForEachShown. FaintTexts
 * measures colours on a picture from Picture, so that picture must be taken of the same window
 * while nothing has moved. It maps each control into the picture by subtracting FramedRect's
 * origin.
 */
#include "screen_checks.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <gtk/gtk.h>

#include <cmath>
#include <cstdlib>
#include <map>

#include "buttons/bitmap_button.h"
#include "text/clickable_text.h"

namespace {

// Computes the WCAG relative luminance: each 0–255 channel is turned into linear light, then the
// channels are weighted. White gives 0.2126 + 0.7152 + 0.0722 = 1 and black gives 0.
double Luminance(const wxColour& colour) {
    auto channel = [](unsigned char value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.Red()) + 0.7152 * channel(colour.Green()) +
           0.0722 * channel(colour.Blue());
}

// Goes depth first and recurses only after a child passes the test, so a hidden child hides its
// whole subtree. Top-level children, such as owned dialogs, are skipped along with everything
// inside them.
template <typename Visit>
void ForEachShown(const wxWindow& window, const Visit& visit) {
    for (const wxWindow* child : window.GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel()) continue;
        visit(*child);
        ForEachShown(*child, visit);
    }
}

// wxBitmapButton derives from wxButton, so it has to be excluded before the wxButton test below
// would accept it.
bool IsLabelControl(const wxWindow& window) {
    if (dynamic_cast<const wxBitmapButton*>(&window)) return false;
    return dynamic_cast<const wxStaticText*>(&window) ||
           dynamic_cast<const spClickableText*>(&window) ||
           dynamic_cast<const wxCheckBox*>(&window) ||
           dynamic_cast<const wxRadioButton*>(&window) || dynamic_cast<const wxButton*>(&window);
}

bool IsDrawnText(const wxWindow& window) {
    return dynamic_cast<const wxStaticText*>(&window) ||
           dynamic_cast<const spClickableText*>(&window);
}

// False when another window (a panel laid over it) covers its middle.
bool IsOnTop(const wxWindow& window) {
    const wxRect rect = window.GetScreenRect();
    // A null result means the centre is over no window of the program, and that counts as on top.
    const wxWindow* found =
        wxFindWindowAtPoint(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
    return found == nullptr || found == &window;
}

// The part of the window that its parents let show on the screen: a row
// scrolled out of its list, or under the list's edge, is not seen there.
wxRect VisibleScreenRect(const wxWindow& window) {
    // Intersects the rectangle with each ancestor's client area, up to and including the top-level
    // window. The loop stops early once nothing is left.
    wxRect rect = window.GetScreenRect();
    for (const wxWindow* parent = window.GetParent(); parent && !rect.IsEmpty();
         parent = parent->GetParent()) {
        rect.Intersect(wxRect(parent->ClientToScreen(wxPoint(0, 0)), parent->GetClientSize()));
        if (parent->IsTopLevel()) break;
    }
    return rect;
}

std::string Describe(const wxWindow& window) {
    return (window.GetName() + " \"" + window.GetLabel() + "\"").utf8_string();
}

}  // namespace

wxRect FramedRect(const wxWindow& top) {
    // Uses wx's own screen rect when the widget has no GDK window.
    GdkWindow* window = gtk_widget_get_window(static_cast<GtkWidget*>(top.GetHandle()));
    if (window == nullptr) return top.GetScreenRect();
    GdkRectangle frame;
    gdk_window_get_frame_extents(window, &frame);
    return wxRect(frame.x, frame.y, frame.width, frame.height);
}

double ContrastRatio(const wxColour& first, const wxColour& second) {
    const double a = Luminance(first) + 0.05;
    const double b = Luminance(second) + 0.05;
    return a > b ? a / b : b / a;
}

wxImage Picture(const wxWindow& top, const wxString& file) {
    // The X server's own copy of the screen: the toolkit's screen context
    // may hand back what a window hidden a moment ago left there.
    const wxRect rect = FramedRect(top);
    const wxString command = wxString::Format("import -window root -crop %dx%d+%d+%d +repage '%s'",
                                              rect.width, rect.height, rect.x, rect.y, file);
    // A failed command gives an invalid image, which callers detect with IsOk.
    if (std::system(command.utf8_str()) != 0) return wxImage();
    return wxImage(file, wxBITMAP_TYPE_PNG);
}

std::vector<std::string> ClippedLabels(const wxWindow& top) {
    std::vector<std::string> clipped;
    ForEachShown(top, [&](const wxWindow& window) {
        // Controls with no label, and controls covered at their centre, are never reported.
        if (!IsLabelControl(window) || window.GetLabel().empty() || !IsOnTop(window)) return;
        const wxSize best = window.GetBestSize();
        const wxSize has = window.GetSize();
        // Either dimension being short is enough. For example, best 120x18 against 100x18 is
        // reported.
        if (best.x <= has.x && best.y <= has.y) return;
        clipped.push_back(Describe(window) + ": needs " + std::to_string(best.x) + "x" +
                          std::to_string(best.y) + ", has " + std::to_string(has.x) + "x" +
                          std::to_string(has.y));
    });
    return clipped;
}

std::vector<std::string> FaintTexts(const wxWindow& top, const wxImage& picture, double min_ratio) {
    std::vector<std::string> faint;
    // The picture's pixel (0, 0) is the framed rect's top-left corner, so subtracting this origin
    // turns screen points into picture coordinates.
    const wxPoint origin = FramedRect(top).GetPosition();
    ForEachShown(top, [&](const wxWindow& window) {
        if (!IsDrawnText(window) || !window.IsEnabled() || !IsOnTop(window)) return;
        if (window.GetLabel().Strip(wxString::both).empty()) return;
        wxRect rect = VisibleScreenRect(window);
        rect.Offset(-origin);
        // Clamping to the picture keeps the pixel reads below inside the image.
        rect.Intersect(wxRect(0, 0, picture.GetWidth(), picture.GetHeight()));
        if (rect.IsEmpty()) return;
        std::map<unsigned long, int> counts;
        // GetBottom and GetRight are inclusive (y + height - 1), so the +1 makes the loops cover
        // every row and column.
        for (int y = rect.y; y < rect.GetBottom() + 1; ++y)
            for (int x = rect.x; x < rect.GetRight() + 1; ++x)
                ++counts[(picture.GetRed(x, y) << 16) | (picture.GetGreen(x, y) << 8) |
                         picture.GetBlue(x, y)];
        unsigned long most = 0;
        int most_count = -1;
        // The map iterates in ascending key order, and only a strictly larger count replaces the
        // current one. A tie therefore keeps the lowest packed colour as the background.
        for (const auto& [rgb, count] : counts)
            if (count > most_count) most = rgb, most_count = count;
        const wxColour background(most >> 16, (most >> 8) & 0xff, most & 0xff);
        // Starts at 1.0, the background's ratio against itself. The text is faint only if no pixel
        // reaches min_ratio against the background.
        double best = 1.0;
        for (const auto& [rgb, count] : counts)
            best = std::max(best, ContrastRatio(background, wxColour(rgb >> 16, (rgb >> 8) & 0xff,
                                                                     rgb & 0xff)));
        if (best >= min_ratio) return;
        char ratio[16];
        std::snprintf(ratio, sizeof ratio, "%.2f", best);
        faint.push_back(Describe(window) + ": " + ratio + ":1 on " +
                        background.GetAsString(wxC2S_HTML_SYNTAX).utf8_string());
    });
    return faint;
}

std::vector<std::string> ButtonsAtTheBottomEdge(const wxWindow& top, int min_gap) {
    std::vector<std::string> lines;
    // The screen y of the first row below the client area.
    const int bottom = top.ClientToScreen(wxPoint(0, top.GetClientSize().y)).y;
    ForEachShown(top, [&](const wxWindow& window) {
        if (!dynamic_cast<const wxAnyButton*>(&window) &&
            !dynamic_cast<const spBitmapButton*>(&window)) {
            return;
        }
        // The number of rows between the button's last row and the client bottom. A button ending
        // at bottom - 1 has a gap of 0, and one reaching past the edge goes negative.
        const int gap = bottom - window.GetScreenRect().GetBottom() - 1;
        if (gap < min_gap) lines.push_back(Describe(window) + ": " + std::to_string(gap) + " px");
    });
    return lines;
}

std::vector<std::string> ControlsAtTheSideEdges(const wxWindow& top, int min_gap) {
    std::vector<std::string> lines;
    const wxRect client(top.ClientToScreen(wxPoint(0, 0)), top.GetClientSize());
    ForEachShown(top, [&](const wxWindow& window) {
        if (!IsLabelControl(window) && !dynamic_cast<const spBitmapButton*>(&window)) return;
        const wxRect rect = window.GetScreenRect();
        const int left = rect.x - client.x;
        // Both right edges are inclusive, so this counts the free columns between them.
        const int right = client.GetRight() - rect.GetRight();
        if (left < min_gap || right < min_gap)
            lines.push_back(Describe(window) + ": " + std::to_string(left) + " px left, " +
                            std::to_string(right) + " px right");
    });
    return lines;
}

std::vector<std::string> CrowdedButtons(const wxWindow& top, int min_gap) {
    // Buttons are gathered first so that every pair can be compared once.
    std::vector<const wxWindow*> buttons;
    ForEachShown(top, [&](const wxWindow& window) {
        if (dynamic_cast<const wxAnyButton*>(&window) ||
            dynamic_cast<const spBitmapButton*>(&window))
            buttons.push_back(&window);
    });
    std::vector<std::string> lines;
    for (size_t i = 0; i < buttons.size(); ++i) {
        for (size_t j = i + 1; j < buttons.size(); ++j) {
            const wxRect a = buttons[i]->GetScreenRect();
            const wxRect b = buttons[j]->GetScreenRect();
            // Side by side: their rows overlap; the gap is what lies between.
            if (a.y > b.GetBottom() || b.y > a.GetBottom()) continue;
            // For example, a spanning x 10..49 and b starting at 50 gives 50 - 49 - 1 = 0.
            // Overlapping buttons give a negative gap.
            const int gap = std::max(a.x, b.x) - std::min(a.GetRight(), b.GetRight()) - 1;
            if (gap < min_gap)
                lines.push_back(Describe(*buttons[i]) + " and " + Describe(*buttons[j]) + ": " +
                                std::to_string(gap) + " px apart");
        }
    }
    return lines;
}

std::string StripUnderTheWindow(const wxWindow& top) {
    const wxRect outer = FramedRect(top);
    GdkWindow* window = gtk_widget_get_window(static_cast<GtkWidget*>(top.GetHandle()));
    if (window == nullptr) return std::string();
    int x = 0;
    int y = 0;
    // The GDK window's origin and size give the area inside the window manager's frame.
    gdk_window_get_origin(window, &x, &y);
    const wxRect inner(x, y, gdk_window_get_width(window), gdk_window_get_height(window));
    // The frame's thickness at the left side and below the window.
    const int side = inner.x - outer.x;
    const int bottom = outer.GetBottom() - inner.GetBottom();
    // Allows the bottom to exceed the side by one pixel. With a side of 1, a bottom of 2 passes
    // and a bottom of 10 is reported.
    if (bottom <= side + 1) return std::string();
    return std::to_string(bottom) + " px under the window, " + std::to_string(side) +
           " px at its sides";
}
