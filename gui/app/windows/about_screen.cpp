#include "windows/about_screen.h"

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "brand/global_settings.h"
#include "core/gui_signals.h"
#include "core/text_format.h"
#include "core/xrc_ids.h"
#include "skin/drag_move_handler.h"

namespace {
constexpr char kScreenName[] = "AboutScreen";
}

spAboutScreenHandler::spAboutScreenHandler() {
    spGuiSignals& hub = GetGuiSignals();
    hub.m_sig_show_about.connect(sigc::mem_fun(*this, &spAboutScreenHandler::Show));
    hub.m_sig_close_screen.connect(sigc::mem_fun(*this, &spAboutScreenHandler::Close));
}

spAboutScreenHandler::~spAboutScreenHandler() {
    if (m_dialog != nullptr) m_dialog->Destroy();
}

void spAboutScreenHandler::Show(wxWindow* parent) {
    if (m_dialog != nullptr) return;
    wxDialog* dialog = wxXmlResource::Get()->LoadDialog(parent, xrc_id::kDialogAbout);
    if (dialog == nullptr) return;
    m_dialog = dialog;
    const spGlobalSettings* brand = GetGlobalSettings();
    dialog->SetName(kScreenName);
    dialog->SetTitle(FormatString("ID_ABOUT_DIALOG_TITLE", {brand->GetAppName()}));
    if (auto* version = XRCCTRL(*dialog, xrc_id::kStaticVersion, wxStaticText)) {
        version->SetLabel(FormatString("ID_STR_VERSION_NUMBER_FORMAT",
                                       {brand->GetVersionNo(), brand->GetBuildNo()}));
    }
    // The picture moves the dialog when dragged.
    wxWindow* picture = dialog->FindWindow(XRCID(xrc_id::kPanelImage));
    auto* drag = new spDragMoveHandler(dialog);
    if (picture != nullptr) picture->PushEventHandler(drag);
    dialog->Fit();
    dialog->CentreOnParent();
    dialog->ShowModal();
    if (picture != nullptr) picture->RemoveEventHandler(drag);
    delete drag;
    if (m_dialog != nullptr) {
        m_dialog->Destroy();
        m_dialog = nullptr;
    }
}

void spAboutScreenHandler::Close(const wxString& screen_name) {
    if (screen_name != kScreenName || m_dialog == nullptr) return;
    m_dialog->EndModal(wxID_CANCEL);
    m_dialog->Destroy();
    m_dialog = nullptr;
}
