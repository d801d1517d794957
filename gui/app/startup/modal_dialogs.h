#pragma once

#include <wx/modalhook.h>

#include <vector>

class wxDialog;

// The dialogs and message boxes now waiting for an answer, innermost last,
// so that a forced quit can close them one by one and let each return
// before the windows they belong to go.
class spModalDialogs : public wxModalDialogHook {
  public:
    bool AnyOpen() const { return !m_open.empty(); }
    // Asks the innermost dialog to end as if cancelled, once; the others
    // wait until it has returned, since each runs inside the one before.
    void CloseInnermost();

  protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

  private:
    struct Open {
        wxDialog* dialog;
        bool asked;
    };
    std::vector<Open> m_open;
};
