#pragma once

#include <wx/clntdata.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <map>
#include <utility>

class wxFlexGridSizer;
class wxPaintEvent;
class wxScrolledWindow;
class wxSizerItem;
class wxWindow;
struct spCDR;

// The rows of the call-history screen: one per call record, newest first
// (keys count ... 1), in six columns (number, time, location, phone number,
// amount, duration) under the header labels. They are painted onto the
// screen's scrolled panel, only those in view and only when they come into
// view, so a history of thousands of calls opens at once and scrolls to its
// end: a window per cell took minutes for a few thousand records, and cells
// placed more than 32,767 pixels down were never drawn.
//
// The header's grid keeps their room: a second grid row of one spacer per
// column, as tall as all the rows, so the columns line up with the header
// as cells of these widths did. The texts are read from the call records
// when a row is first painted and kept, shortened to their cells, for the
// paints that follow as the panel scrolls (reading and shortening them at
// every paint cost scrolling three times the processor time that a window
// per cell did), while the row is in view or near it; only the rows the
// paint asks for are drawn. A record gone since the screen opened leaves its
// row empty. The panel owns the rows (its client object).
class spHistoryRows : public wxClientData {
  public:
    static constexpr int kColumns = 6;
    static constexpr int kRowHeight = 18;

    // Gives panel rows for the first count records, in its grid (the sizer
    // that holds the header labels, first among them the number column's),
    // drawn in font and colour.
    static void Attach(wxScrolledWindow* panel, wxFlexGridSizer* grid, int count,
                       const wxFont& font, const wxColour& colour);
    // The rows of the panel; none when it has none.
    static const spHistoryRows* Of(const wxWindow& panel);

    int GetCount() const { return m_count; }
    // The text drawn in a cell; row 0 is the top (newest) row, the columns
    // count in the header's order.
    wxString GetText(int row, int column) const;
    // The cell's place in the panel's client area now.
    wxRect GetCellRect(int row, int column) const;
    // The first and last row that the panel's latest paint drew (only those
    // whose area it asked for); -1, -1 before any.
    std::pair<int, int> GetDrawnRows() const { return m_drawn; }

  private:
    spHistoryRows(wxScrolledWindow* panel, wxFlexGridSizer* grid, int count, const wxFont& font,
                  const wxColour& colour);
    // The top of row 0 in the panel's client area now, and the pixels from
    // one row's top to the next.
    int RowsTop() const;
    int RowPitch() const;
    void OnPaint(wxPaintEvent& event);

    // A row's texts as last drawn, shortened to their cells, and the record
    // they were read from.
    struct ShownRow {
        const spCDR* record = nullptr;
        wxString cells[kColumns];
    };
    // Lets go of the texts of rows more than a few pages away from the view.
    void ForgetRowsOutOfReach(int top, int pitch);

    wxScrolledWindow* m_panel;
    wxFlexGridSizer* m_grid;
    // The number column's header label, which the rows follow as the panel
    // scrolls, and the spacers that keep the columns' room.
    wxSizerItem* m_anchor = nullptr;
    wxSizerItem* m_spacers[kColumns] = {};
    int m_count;
    wxFont m_font;
    wxColour m_colour;
    std::map<int, ShownRow> m_shown;
    std::pair<int, int> m_drawn{-1, -1};
};
