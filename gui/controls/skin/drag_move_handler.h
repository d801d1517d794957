#pragma once
// Pushed onto a panel of a borderless screen: dragging the panel with the
// left button moves the screen.
#include <wx/event.h>
#include <wx/window.h>

class spDragMoveHandler : public wxEvtHandler {
  public:
    explicit spDragMoveHandler(wxWindow* target);

  private:
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureChanged(wxMouseCaptureChangedEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void EndDrag();

    wxWindow* m_target;
    wxPoint m_last;
};
