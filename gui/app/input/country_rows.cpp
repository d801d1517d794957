#include "input/country_rows.h"

#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/weakref.h>

#include <map>
#include <vector>

struct spCountryRows::State {
    struct Cell {
        wxWeakRef<wxWindow> window;
        wxColour foreground;
        wxColour background;
    };

    wxWeakRef<wxScrolledWindow> list;
    std::map<int, std::vector<Cell>> rows;
    int selected = -1;

    void Paint(int row, bool selected_look) {
        auto it = rows.find(row);
        if (it == rows.end()) return;
        for (Cell& cell : it->second) {
            if (!cell.window) continue;
            cell.window->SetForegroundColour(
                selected_look ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                              : cell.foreground);
            cell.window->SetBackgroundColour(
                selected_look ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)
                              : cell.background);
            cell.window->Refresh();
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

spCountryRows::spCountryRows(wxScrolledWindow* list) : m_state(std::make_shared<State>()) {
    m_state->list = list;
}

void spCountryRows::Add(wxWindow* cell, int row) {
    m_state->rows[row].push_back({cell, cell->GetForegroundColour(), cell->GetBackgroundColour()});
    std::shared_ptr<State> state = m_state;
    // The press is not passed on: the cell neither takes the focus nor
    // shows a text cursor, and no text gets selected by dragging.
    const auto select = [state, row](wxMouseEvent&) { state->Select(row); };
    cell->Bind(wxEVT_LEFT_DOWN, select);
    cell->Bind(wxEVT_LEFT_DCLICK, select);
    cell->Bind(wxEVT_MOUSEWHEEL, [state](wxMouseEvent& wheel) { state->Scroll(wheel); });
}
