/*
 * Shows the modal country-codes dialog when the show signal fires, and ends it when the close
 * signal names it. Show loads the dialog, labels its header, fills the scrolled panel's sizer with
 * two cells per country from the selector, and pushes a drag handler onto the panel for the modal
 * run. After the run it pops and deletes the handler and destroys the dialog. m_dialog is set only
 * while the dialog is open, which keeps a second Show from opening another and lets CloseByName
 * reach the running one.
 */
#include "input/country_codes_screen.h"

#include <wx/dialog.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

#include "core/gui_signals.h"
#include "core/string_resource.h"
#include "core/xrc_ids.h"
#include "input/country_code_selector.h"
#include "input/country_rows.h"
#include "input/screen_dialog.h"
#include "skin/drag_move_handler.h"

spCountryCodesScreenHandler::spCountryCodesScreenHandler() {
    spGuiSignals& hub = GetGuiSignals();
    hub.m_sig_show_country_codes.connect(sigc::mem_fun(*this, &spCountryCodesScreenHandler::Show));
    hub.m_sig_close_screen.connect(sigc::mem_fun(*this, &spCountryCodesScreenHandler::CloseByName));
}

void spCountryCodesScreenHandler::Show(wxWindow* parent, spCountryCodeSelector* selector) {
    // Only one list at a time: a Show while the dialog is open returns at once.
    if (m_dialog != nullptr) return;
    wxDialog* dialog = LoadScreenDialog(parent, xrc_id::kDialogCountryCodes, "CountryCodesScreen");
    if (dialog == nullptr) return;
    m_dialog = dialog;

    auto* panel =
        dynamic_cast<wxScrolledWindow*>(dialog->FindWindow(XRCID(xrc_id::kPanelCountryCodes)));
    wxWindow* name_label = dialog->FindWindow(XRCID(xrc_id::kStaticCountryNameLabel));
    wxWindow* code_label = dialog->FindWindow(XRCID(xrc_id::kStaticCountryCodesLabel));
    if (name_label) name_label->SetLabel(GetStringResource().Get("ID_STR_COUNTRY_NAME_LABEL"));
    if (code_label) code_label->SetLabel(GetStringResource().Get("ID_STR_COUNTRY_CODES_LABEL"));

    if (panel) {
        panel->SetScrollRate(20, 20);
        // A starting virtual size and top position before the rows exist; FitInside below resizes
        // the scrollable area to the rows.
        panel->SetVirtualSize(50 * 20, 50 * 20);
        panel->Scroll(0, 0);
    }
    wxSizer* rows = name_label ? name_label->GetContainingSizer() : nullptr;
    if (panel && rows && selector) {
        // list lives only through this block; the cells' handlers share its state and keep it
        // alive after the block ends.
        spCountryRows list(panel, name_label->GetFont(), name_label->GetForegroundColour());
        for (int i = 0; i < selector->GetCount(); ++i) {
            // Each country takes two cells: its name at 180 pixels, left-aligned, and its code
            // digits at 120 pixels, centred; wxFIXED_MINSIZE keeps the size each cell was made at.
            rows->Add(list.AddCell(i, wxString::Format("COUNTRY_NAME_%d", i),
                                   selector->GetCountryName(i), 180, wxALIGN_LEFT),
                      0, wxALIGN_CENTER_VERTICAL | wxFIXED_MINSIZE);
            rows->Add(list.AddCell(i, wxString::Format("COUNTRY_CODE_%d", i),
                                   selector->GetCodeDigits(i), 120, wxALIGN_CENTRE_HORIZONTAL),
                      0, wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT | wxFIXED_MINSIZE);
        }
        panel->FitInside();
        panel->Layout();
    }
    spDragMoveHandler* drag = nullptr;
    if (panel) {
        drag = new spDragMoveHandler(dialog);
        panel->PushEventHandler(drag);
    }
    CentreOnParentOnceFramed(*dialog);
    dialog->ShowModal();
    if (panel) {
        // The handler is popped before it is deleted so the panel no longer calls it.
        panel->RemoveEventHandler(drag);
        delete drag;
    }
    m_dialog = nullptr;
    dialog->Destroy();
}

void spCountryCodesScreenHandler::CloseByName(const wxString& screen_name) {
    // The dialog runs its own modal loop inside Show: ending that loop lets
    // Show destroy it; destroying it from here would pull it away under
    // the loop.
    if (screen_name == "CountryCodesScreen" && m_dialog != nullptr && m_dialog->IsModal()) {
        m_dialog->EndModal(wxID_CANCEL);
    }
}
