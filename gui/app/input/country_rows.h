#pragma once

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>

#include <memory>

class wxScrolledWindow;
class wxWindow;

// The rows of the country-codes screen: their cells, and how the rows behave
// as one list. A cell is a label in the header's font and colour, light
// enough that a few hundred open at once (text fields took a second); a
// name wider than its column wraps onto more lines. A click on either cell
// of a row selects the row (its cells take the selection colours); the
// mouse wheel over the rows scrolls the list as it does over the list's own
// margin.
class spCountryRows {
  public:
    spCountryRows(wxScrolledWindow* list, const wxFont& font, const wxColour& colour);

    // Makes a cell of row `row`, named `name`, width pixels wide, with the
    // text aligned as `alignment` (wxALIGN_LEFT, wxALIGN_CENTRE_HORIZONTAL),
    // for the caller's sizer.
    wxWindow* AddCell(int row, const wxString& name, const wxString& text, int width,
                      long alignment);

  private:
    struct State;
    // Shared with the cells' handlers, which may outlive this object (the
    // dialog is deleted at the next idle time).
    std::shared_ptr<State> m_state;
};
