#pragma once

#include <memory>

class wxScrolledWindow;
class wxWindow;

// The rows of the country-codes screen behave as one list. A click on
// either cell of a row selects that row (its cells take the selection
// colours) and leaves no text cursor in the cell; the mouse wheel over the
// rows scrolls the list as it does over the list's own margin (a text cell
// would keep the wheel for itself).
class spCountryRows {
  public:
    explicit spCountryRows(wxScrolledWindow* list);

    // A cell of row `row`, as it is made.
    void Add(wxWindow* cell, int row);

  private:
    struct State;
    // Shared with the cells' handlers, which may outlive this object (the
    // dialog is deleted at the next idle time).
    std::shared_ptr<State> m_state;
};
