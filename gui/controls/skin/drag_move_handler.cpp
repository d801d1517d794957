#include "skin/drag_move_handler.h"

#include <wx/app.h>
#include <wx/cursor.h>

spDragMoveHandler::spDragMoveHandler(wxWindow* target) : m_target(target) {
    Bind(wxEVT_LEFT_DOWN, &spDragMoveHandler::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &spDragMoveHandler::OnLeftDown, this);
    Bind(wxEVT_MOTION, &spDragMoveHandler::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &spDragMoveHandler::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_CHANGED, &spDragMoveHandler::OnCaptureChanged, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &spDragMoveHandler::OnCaptureLost, this);
}

void spDragMoveHandler::OnLeftDown(wxMouseEvent& event) {
    auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (!window) return;
    m_last = window->ClientToScreen(event.GetPosition());
    if (window->HasCapture()) return;
    window->CaptureMouse();
    wxSetCursor(wxCursor(wxCURSOR_HAND));
}

void spDragMoveHandler::OnMotion(wxMouseEvent& event) {
    auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (!window || !event.Dragging() || !event.LeftIsDown() || !window->HasCapture()) return;
    const wxPoint now = window->ClientToScreen(event.GetPosition());
    if (now == m_last) return;
    m_target->Move(m_target->GetPosition() + (now - m_last));
    m_last = now;
}

// The toolkit here sends no capture-changed event for a release of our own,
// so the cursor is put back right away.
void spDragMoveHandler::OnLeftUp(wxMouseEvent& event) {
    auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (window && window->HasCapture()) {
        window->ReleaseMouse();
        EndDrag();
    }
}

void spDragMoveHandler::OnCaptureChanged(wxMouseCaptureChangedEvent& event) {
    EndDrag();
    event.Skip();
}

void spDragMoveHandler::OnCaptureLost(wxMouseCaptureLostEvent&) {
    EndDrag();
}

void spDragMoveHandler::EndDrag() {
    wxSetCursor(wxNullCursor);
}
