#include "input/country_rows.h"

#include <wx/arrstr.h>
#include <wx/dcmemory.h>
#include <wx/event.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kRowHeight = 18;

wxString MarkupEscaped(wxString text) {
    text.Replace("&", "&amp;");
    text.Replace("<", "&lt;");
    text.Replace(">", "&gt;");
    text.Replace("'", "&apos;");
    return text;
}

// The text in a font and colour as a label's own markup: a font or colour
// set on each of several hundred labels gives each a style sheet of its
// own, which took most of the screen's opening time.
wxString StyledText(const wxString& text, const wxFont& font, const wxColour& colour) {
    wxString span = "<span";
    if (!font.GetFaceName().empty()) span += " face='" + MarkupEscaped(font.GetFaceName()) + "'";
    span += wxString::Format(" size='%d'", static_cast<int>(font.GetFractionalPointSize() * 1024));
    if (font.GetWeight() >= wxFONTWEIGHT_BOLD) span += " weight='bold'";
    if (font.GetStyle() == wxFONTSTYLE_ITALIC) span += " style='italic'";
    if (colour.IsOk()) span += " foreground='" + colour.GetAsString(wxC2S_HTML_SYNTAX) + "'";
    return span + ">" + MarkupEscaped(text) + "</span>";
}

// The text broken at blanks into lines no wider than width as the context
// measures it (a single word wider than that keeps its line). A text too
// short to reach the width even in its widest letters is not measured:
// measuring each of several hundred texts took a tenth of a second.
wxString Wrapped(wxDC& measure, int widest_letter, const wxString& text, int width) {
    if (static_cast<int>(text.length()) * widest_letter <= width) return text;
    if (measure.GetTextExtent(text).x <= width) return text;
    wxString lines, line;
    for (const wxString& word : wxSplit(text, ' ', '\0')) {
        const wxString longer = line.empty() ? word : line + " " + word;
        if (measure.GetTextExtent(longer).x <= width || line.empty()) {
            line = longer;
            continue;
        }
        lines += line + "\n";
        line = word;
    }
    return lines + line;
}

}  // namespace

struct spCountryRows::State {
    struct Cell {
        wxWeakRef<wxStaticText> label;
        wxString text;
        wxColour background;
    };

    wxWeakRef<wxScrolledWindow> list;
    wxFont font;
    wxColour colour;
    // Measures the cells' texts in the font.
    std::unique_ptr<wxMemoryDC> measure;
    int widest_letter = 0;
    std::map<int, std::vector<Cell>> rows;
    int selected = -1;

    void Paint(int row, bool selected_look) {
        auto it = rows.find(row);
        if (it == rows.end()) return;
        const wxColour text =
            selected_look ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT) : colour;
        for (Cell& cell : it->second) {
            if (!cell.label) continue;
            cell.label->SetLabelMarkup(StyledText(cell.text, font, text));
            cell.label->SetBackgroundColour(
                selected_look ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)
                              : cell.background);
            cell.label->Refresh();
        }
    }

    void Select(int row) {
        if (row == selected) return;
        Paint(selected, false);
        selected = row;
        Paint(selected, true);
    }

    void Scroll(wxMouseEvent& wheel) {
        if (!list || wheel.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || wheel.GetWheelDelta() == 0) {
            wheel.Skip();
            return;
        }
        const int lines =
            wheel.GetWheelRotation() / wheel.GetWheelDelta() * wheel.GetLinesPerAction();
        int x = 0;
        int y = 0;
        list->GetViewStart(&x, &y);
        list->Scroll(x, y - lines);
    }
};

spCountryRows::spCountryRows(wxScrolledWindow* list, const wxFont& font, const wxColour& colour)
    : m_state(std::make_shared<State>()) {
    m_state->list = list;
    m_state->font = font;
    m_state->colour = colour;
    m_state->measure = std::make_unique<wxMemoryDC>();
    m_state->measure->SetFont(font);
    for (const char* letter : {"W", "M", "@"})
        m_state->widest_letter =
            std::max(m_state->widest_letter, m_state->measure->GetTextExtent(letter).x);
}

wxWindow* spCountryRows::AddCell(int row, const wxString& name, const wxString& text, int width,
                                 long alignment) {
    wxScrolledWindow* list = m_state->list;
    wxDC& measure = *m_state->measure;
    const wxString shown = Wrapped(measure, m_state->widest_letter, text, width);
    int height = kRowHeight;
    if (shown != text) {
        const int lines = static_cast<int>(shown.Freq('\n')) + 1;
        height = std::max(height, lines * measure.GetCharHeight());
    }
    // Made at its final size: a sizer item with a fixed minimum takes the
    // size the window has when it is added.
    auto* cell = new wxStaticText(list, wxID_ANY, wxString(), wxDefaultPosition,
                                  wxSize(width, height), wxST_NO_AUTORESIZE | alignment, name);
    if (!cell->SetLabelMarkup(StyledText(shown, m_state->font, m_state->colour)))
        cell->SetLabel(shown);
    cell->SetMinSize(wxSize(width, height));
    m_state->rows[row].push_back({cell, shown, cell->GetBackgroundColour()});
    std::shared_ptr<State> state = m_state;
    // The toolkit hands a label the clicks and the wheel over it; the press
    // is not passed on, so it does not drag the screen.
    const auto select = [state, row](wxMouseEvent&) { state->Select(row); };
    cell->Bind(wxEVT_LEFT_DOWN, select);
    cell->Bind(wxEVT_LEFT_DCLICK, select);
    cell->Bind(wxEVT_MOUSEWHEEL, [state](wxMouseEvent& wheel) { state->Scroll(wheel); });
    return cell;
}
