#include "windows/modeless_notice.h"

#include <wx/msgdlg.h>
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
        : wxGenericMessageDialog(parent, text, caption, style) {
        m_parent = parent;
        DoCreateMsgdialog();
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
    }
};

}  // namespace

wxDialog* ShowModelessNotice(wxWindow* parent, const wxString& text, const wxString& caption,
                             long style) {
    auto* notice = new spModelessNotice(parent, text, caption, style);
    notice->CentreOnScreen(wxBOTH);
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
