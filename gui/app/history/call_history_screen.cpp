#include "history/call_history_screen.h"

#include <wx/dialog.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

#include "core/gui_signals.h"
#include "core/settings_access.h"
#include "core/string_resource.h"
#include "core/text_format.h"
#include "core/voip_handler.h"
#include "core/xrc_ids.h"
#include "history/history_rows.h"
#include "input/screen_dialog.h"
#include "records/cdr_list_handler.h"
#include "skin/drag_move_handler.h"

namespace {

constexpr int kScrollUnit = 20;
constexpr int kVirtualUnits = 50;

// Header labels and their texts, in the order they are set.
const char* const kHeaderLabels[][2] = {
    {xrc_id::kStaticCountLabel, "ID_STR_COUNT_LABEL"},
    {xrc_id::kStaticTimeLabel, "ID_STR_TIME_LABEL"},
    {xrc_id::kStaticPhoneNumberLabel, "ID_STR_PHONE_NUMBER_LABEL"},
    {xrc_id::kStaticLocationLabel, "ID_STR_LOCATION_LABEL"},
    {xrc_id::kStaticDurationLabel, "ID_STR_DURATION_LABEL"},
    {xrc_id::kStaticAmountLabel, "ID_STR_AMOUNT_LABEL"},
};

wxWindow* Find(wxWindow& root, const char* id) {
    return root.FindWindow(XRCID(id));
}

wxString DaysMessage(const char* id) {
    return FormatString(id, {wxString::Format("%ld", SettingInt(SID_DAYS_TO_KEEP))});
}

}  // namespace

spCallHistoryScreenHandler::spCallHistoryScreenHandler() {
    spGuiSignals& hub = GetGuiSignals();
    hub.m_sig_show_call_history.connect(sigc::mem_fun(*this, &spCallHistoryScreenHandler::Show));
    hub.m_sig_close_screen.connect(sigc::mem_fun(*this, &spCallHistoryScreenHandler::CloseByName));
}

void spCallHistoryScreenHandler::Show(wxWindow* parent) {
    // The hub keeps delivering while the dialog is up: a second request
    // then finds the open one.
    if (m_dialog != nullptr) return;
    wxDialog* dialog = LoadScreenDialog(parent, xrc_id::kDialogCallHistory, "CallHistoryScreen");
    if (dialog == nullptr) return;
    m_dialog = dialog;

    auto* panel = dynamic_cast<wxScrolledWindow*>(Find(*dialog, xrc_id::kPanelCallHistory));
    if (panel != nullptr) {
        panel->SetScrollRate(kScrollUnit, kScrollUnit);
        panel->SetVirtualSize(kVirtualUnits * kScrollUnit, kVirtualUnits * kScrollUnit);
        panel->Scroll(0, 0);
    }
    SetTexts(*dialog);
    m_rows_sizer = nullptr;
    if (panel != nullptr && panel->GetSizer() != nullptr) FindRowsSizer(panel->GetSizer());
    if (GetCDRListHandler().GetCount() == 0) {
        if (m_message_label)
            m_message_label->SetLabel(DaysMessage("ID_STR_NO_CALL_DETAIL_MESSAGE"));
    } else if (panel != nullptr) {
        AddRows(panel);
    }

    spDragMoveHandler* drag = nullptr;
    wxEvtHandler* focus = nullptr;
    if (panel != nullptr) {
        drag = new spDragMoveHandler(dialog);
        panel->PushEventHandler(drag);
        // The list takes the keyboard, as a list does, when the screen opens
        // and when it is clicked: its keys scroll it (arrows, Page Up and
        // Down, Home, End). Pushed after the drag handler, which keeps the
        // click to itself, so that it sees the click first.
        focus = new wxEvtHandler;
        focus->Bind(wxEVT_LEFT_DOWN, [panel](wxMouseEvent& event) {
            panel->SetFocus();
            event.Skip();
        });
        panel->PushEventHandler(focus);
        panel->FitInside();
        panel->Layout();
        panel->SetFocus();
    }
    CentreOnParentOnceFramed(*dialog);
    dialog->ShowModal();
    if (panel != nullptr) {
        panel->RemoveEventHandler(focus);
        delete focus;
        panel->RemoveEventHandler(drag);
        delete drag;
    }
    m_dialog = nullptr;
    m_rows_sizer = nullptr;
    m_account_label = nullptr;
    m_message_label = nullptr;
    dialog->Destroy();
}

void spCallHistoryScreenHandler::SetTexts(wxDialog& dialog) {
    m_account_label = Find(dialog, xrc_id::kStaticAccount);
    m_message_label = Find(dialog, xrc_id::kStaticCallDetailLabel);
    if (m_account_label) m_account_label->SetLabel(GetVoipHandler().GetAccountNumber());
    if (m_message_label) m_message_label->SetLabel(DaysMessage("ID_STR_CALL_DETAIL_MESSAGE"));
    for (const auto& [label_id, text_id] : kHeaderLabels) {
        if (wxWindow* label = Find(dialog, label_id))
            label->SetLabel(GetStringResource().Get(text_id));
    }
}

void spCallHistoryScreenHandler::AddRows(wxScrolledWindow* panel) {
    auto* grid = dynamic_cast<wxFlexGridSizer*>(m_rows_sizer);
    if (grid == nullptr) return;
    wxFont font;
    wxColour colour;
    if (m_account_label != nullptr) {
        font = m_account_label->GetFont();
        colour = m_account_label->GetForegroundColour();
    }
    spHistoryRows::Attach(panel, grid, GetCDRListHandler().GetCount(), font, colour);
}

void spCallHistoryScreenHandler::CloseByName(const wxString& screen_name) {
    // Destroying the dialog here would pull it away from under its own
    // modal loop; ending the loop lets Show destroy it once it returns.
    if (screen_name == "CallHistoryScreen" && m_dialog != nullptr && m_dialog->IsModal())
        m_dialog->EndModal(wxID_CANCEL);
}

bool spCallHistoryScreenHandler::FindRowsSizer(wxSizer* sizer) {
    for (wxSizerItem* item : sizer->GetChildren()) {
        if (item->IsWindow()) {
            if (item->GetWindow()->GetName() == xrc_id::kStaticCountLabel) {
                m_rows_sizer = sizer;
                return true;
            }
        } else if (item->IsSizer() && FindRowsSizer(item->GetSizer())) {
            return true;
        }
    }
    return false;
}
