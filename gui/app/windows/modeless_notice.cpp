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
        if (parent != nullptr) {
            m_over_owner = parent->IsShown();
            parent->Bind(wxEVT_SHOW, &spModelessNotice::OnOwnerShow, this);
            parent->Bind(wxEVT_SIZE, &spModelessNotice::OnOwnerSize, this);
        }
    }
    ~spModelessNotice() override {
        if (!m_owner) return;
        m_owner->Unbind(wxEVT_SHOW, &spModelessNotice::OnOwnerShow, this);
        m_owner->Unbind(wxEVT_SIZE, &spModelessNotice::OnOwnerSize, this);
    }

    // Centred on the parent where it shows, else on the screen.
    void Place() {
        if (m_over_owner)
            CentreOnParent(wxBOTH);
        else
            CentreOnScreen(wxBOTH);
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

    // The toolkit tells a window's whole size, frame and all, only some time
    // after its first show: the notice stays centred as the size comes.
    void OnOwnerSize(wxSizeEvent& event) {
        event.Skip();
        if (m_over_owner && IsShown()) Place();
    }

    void ComeOverOwner() {
        if (!m_owner || !m_owner->IsShown()) return;
        // Shown again as the parent's own: the window manager puts a new
        // window of the window in front on top of it, and keeps it there.
        Hide();
        gtk_window_set_transient_for(GTK_WINDOW(GetHandle()), GTK_WINDOW(m_owner->GetHandle()));
        Place();
        Show();
        Raise();
    }

    wxWeakRef<wxWindow> m_owner;
    bool m_over_owner = false;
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
