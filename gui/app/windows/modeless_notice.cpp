#include "windows/modeless_notice.h"

#include <gtk/gtk.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>
// The generic message window needs the base of every message box first.
#include <wx/generic/msgdlgg.h>

#include "brand/global_settings.h"
#include "core/voip_handler.h"
#include "windows/main_frame.h"

namespace {

// Where the window's frame stands on the screen, as the X server has it now
// (the toolkit's own idea of it follows the window manager's reports, some
// of which, while the window manager takes a window in, tell places it
// passes through).
wxPoint FramePositionOnScreen(wxWindow& window) {
    GdkWindow* native = gtk_widget_get_window(static_cast<GtkWidget*>(window.GetHandle()));
    if (native == nullptr) return wxDefaultPosition;
    GdkRectangle frame;
    gdk_window_get_frame_extents(native, &frame);
    return {frame.x, frame.y};
}

// The generic message window builds its contents only in its modal show,
// and looks for a parent as a modal box would (never a hidden window: the
// main window before the first login). The notice keeps the one it is given.
class spModelessNotice : public wxGenericMessageDialog {
  public:
    spModelessNotice(wxWindow* parent, const wxString& text, const wxString& caption, long style)
        : wxGenericMessageDialog(parent, text, caption, style), m_owner(parent) {
        m_parent = parent;
        DoCreateMsgdialog();
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
        Bind(wxEVT_SIZE, &spModelessNotice::OnOwnSize, this);
        // Every report of the window manager, also of a move to where the
        // toolkit already counts the window.
        m_configured = g_signal_connect(GetHandle(), "configure-event",
                                        G_CALLBACK(&spModelessNotice::OnConfigure), this);
        if (parent != nullptr) {
            m_over_owner = parent->IsShown();
            parent->Bind(wxEVT_SHOW, &spModelessNotice::OnOwnerShow, this);
            parent->Bind(wxEVT_SIZE, &spModelessNotice::OnOwnerSize, this);
        }
    }
    ~spModelessNotice() override {
        g_signal_handler_disconnect(GetHandle(), m_configured);
        if (!m_owner) return;
        m_owner->Unbind(wxEVT_SHOW, &spModelessNotice::OnOwnerShow, this);
        m_owner->Unbind(wxEVT_SIZE, &spModelessNotice::OnOwnerSize, this);
    }

    // Centred on the parent where it shows, else on the screen; where the
    // user put it once the user moved it.
    void Place() {
        if (m_moved_by_user) return;
        if (m_over_owner)
            CentreOnParent(wxBOTH);
        else
            CentreOnScreen(wxBOTH);
        if (GetPosition() == m_placed_at) return;
        m_placed_at = GetPosition();
        m_place_reached = false;
    }

  private:
    // A parent that shows after the notice opened over it (a login's save
    // that failed before the main window came) would open over the notice
    // and hide its text.
    void OnOwnerShow(wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown()) {
            m_over_owner = false;
            return;
        }
        if (m_over_owner) return;
        m_over_owner = true;
        // Once the parent's own show is through.
        CallAfter([this] { ComeOverOwner(); });
    }

    // The window manager tells the frame it puts around a window some time
    // after the window shows, the parent's and the notice's each in its own
    // time, and the toolkit then counts it in the window's size: the notice
    // is centred again as each comes, in whichever order.
    void OnOwnerSize(wxSizeEvent& event) {
        event.Skip();
        if (m_over_owner && IsShown()) Place();
    }
    void OnOwnSize(wxSizeEvent& event) {
        event.Skip();
        if (IsShown()) Place();
    }

    // Once the notice has stood where it was put, a move elsewhere is the
    // user's. Before that, the window manager's reports tell the places it
    // passes through on its way.
    static gboolean OnConfigure(GtkWidget*, GdkEventConfigure*, spModelessNotice* notice) {
        if (!notice->IsShown()) return false;
        const wxPoint stands = FramePositionOnScreen(*notice);
        if (stands == notice->m_placed_at)
            notice->m_place_reached = true;
        else if (notice->m_place_reached)
            notice->m_moved_by_user = true;
        return false;
    }

    void ComeOverOwner() {
        if (!m_owner || !m_owner->IsShown()) return;
        // Made the parent's own while it shows, the notice stays in front of
        // it, where the window manager would put a new window of the parent.
        // Not hidden and shown again for that: the window manager would let
        // it go and take it anew, telling its frame twice more, late.
        gtk_window_set_transient_for(GTK_WINDOW(GetHandle()), GTK_WINDOW(m_owner->GetHandle()));
        Place();
        Raise();
    }

    wxWeakRef<wxWindow> m_owner;
    bool m_over_owner = false;
    gulong m_configured = 0;
    wxPoint m_placed_at = wxDefaultPosition;
    bool m_place_reached = false;
    bool m_moved_by_user = false;
};

}  // namespace

wxDialog* ShowModelessNotice(wxWindow* parent, const wxString& text, const wxString& caption,
                             long style) {
    auto* notice = new spModelessNotice(parent, text, caption, style);
    notice->Place();
    notice->Show();
    notice->Raise();
    return notice;
}

void ShowEngineNoticesOverMainWindow() {
    GetVoipHandler().SetMessagePresenter([](const wxString& text, long style) {
        const spGlobalSettings& brand = *GetGlobalSettings();
        ShowModelessNotice(brand.m_main_frame, text, brand.Get("APP_NAME"), style);
    });
}
