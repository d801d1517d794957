#include "windows/popup_window.h"

#include <wx/dialog.h>
#include <wx/icon.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "brand/global_settings.h"
#include "core/gui_signals.h"
#include "core/xrc_ids.h"
#include "notices/message_box.h"
#include "skin/drag_move_handler.h"

namespace {
constexpr char kScreenName[] = "PopupWindowScreen";
}

spPopupWindow::spPopupWindow() {
    spGuiSignals& hub = GetGuiSignals();
    hub.m_sig_show_popup.connect(sigc::mem_fun(*this, &spPopupWindow::Show));
    hub.m_sig_close_screen.connect(sigc::mem_fun(*this, &spPopupWindow::Close));
}

spPopupWindow::~spPopupWindow() {
    if (m_dialog != nullptr) m_dialog->Destroy();
}

void spPopupWindow::Show(wxWindow* parent, const wxString& caption, const wxString& message) {
    if (m_dialog != nullptr) return;
    wxDialog* dialog = wxXmlResource::Get()->LoadDialog(parent, xrc_id::kDialogPopupWindow);
    if (dialog == nullptr) {
        ShowMessageBox(message, caption, kNoticeStyle, parent);
        return;
    }
    m_dialog = dialog;
    const wxString icon_file = GetGlobalSettings()->Get("APP_ICON_FILENAME");
    if (!icon_file.empty()) dialog->SetIcon(wxIcon(icon_file, wxBITMAP_TYPE_ICO));
    dialog->SetName(kScreenName);
    dialog->SetTitle(caption);
    auto* drag = new spDragMoveHandler(dialog);
    wxPanel* panel = wxXmlResource::Get()->LoadPanel(dialog, xrc_id::kPanelPopupWindow);
    if (panel != nullptr) {
        if (auto* label = XRCCTRL(*panel, xrc_id::kStaticMessage, wxStaticText)) {
            label->SetLabel(message);
            label->Wrap(panel->GetMinSize().GetWidth() > 48 ? panel->GetMinSize().GetWidth() - 48
                                                            : 300);
        }
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel, 1, wxEXPAND);
        dialog->SetSizerAndFit(sizer);
        panel->PushEventHandler(drag);
    }
    dialog->CentreOnParent();
    dialog->ShowModal();
    if (panel != nullptr) panel->RemoveEventHandler(drag);
    delete drag;
    if (m_dialog != nullptr) {
        m_dialog->Destroy();
        m_dialog = nullptr;
    }
}

void spPopupWindow::Close(const wxString& screen_name) {
    if (screen_name != kScreenName || m_dialog == nullptr) return;
    m_dialog->EndModal(wxID_CANCEL);
    m_dialog->Destroy();
    m_dialog = nullptr;
}
