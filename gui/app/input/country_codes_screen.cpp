#include "input/country_codes_screen.h"

#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

#include "core/gui_signals.h"
#include "core/string_resource.h"
#include "core/xrc_ids.h"
#include "input/country_code_selector.h"
#include "input/screen_dialog.h"
#include "skin/drag_move_handler.h"

namespace {

constexpr int kRowHeight = 18;

wxString MarkupEscaped(wxString text) {
    text.Replace("&", "&amp;");
    text.Replace("<", "&lt;");
    text.Replace(">", "&gt;");
    text.Replace("'", "&apos;");
    return text;
}

// The text in the header's font and colour as the label's own markup: a
// font or colour set on each of several hundred cells gives each a style
// sheet of its own, which took most of the screen's opening time.
wxString StyledText(const wxString& text, const wxFont& font, const wxColour& colour) {
    wxString span = "<span";
    if (!font.GetFaceName().empty()) span += " face='" + MarkupEscaped(font.GetFaceName()) + "'";
    span += wxString::Format(" size='%d'", static_cast<int>(font.GetFractionalPointSize() * 1024));
    if (font.GetWeight() >= wxFONTWEIGHT_BOLD) span += " weight='bold'";
    if (font.GetStyle() == wxFONTSTYLE_ITALIC) span += " style='italic'";
    if (colour.IsOk()) span += " foreground='" + colour.GetAsString(wxC2S_HTML_SYNTAX) + "'";
    return span + ">" + MarkupEscaped(text) + "</span>";
}

// The text broken at blanks into lines no wider than width in the font (a
// single word wider than that keeps its line).
wxString Wrapped(const wxWindow& window, const wxString& text, int width, const wxFont& font) {
    int text_width = 0;
    window.GetTextExtent(text, &text_width, nullptr, nullptr, nullptr, &font);
    if (text_width <= width) return text;
    wxString lines, line;
    for (const wxString& word : wxSplit(text, ' ', '\0')) {
        const wxString longer = line.empty() ? word : line + " " + word;
        window.GetTextExtent(longer, &text_width, nullptr, nullptr, nullptr, &font);
        if (text_width <= width || line.empty()) {
            line = longer;
            continue;
        }
        lines += line + "\n";
        line = word;
    }
    return lines + line;
}

// A row's cell: read-only, borderless, in the header's font, one line of
// the row's height, or more where a name is wider than its column. Labels
// rather than text fields: several hundred text fields took a second to
// open.
wxStaticText* Cell(wxWindow* parent, const wxString& name, const wxString& text, int width,
                   long alignment, const wxFont& font, const wxColour& colour) {
    const wxString shown = Wrapped(*parent, text, width, font);
    int height = kRowHeight;
    if (shown != text) {
        int line_height = 0;
        parent->GetTextExtent(text, nullptr, &line_height, nullptr, nullptr, &font);
        height = std::max(height, (static_cast<int>(shown.Freq('\n')) + 1) * line_height);
    }
    auto* cell = new wxStaticText(parent, wxID_ANY, wxString(), wxDefaultPosition,
                                  wxSize(width, height), wxST_NO_AUTORESIZE | alignment, name);
    if (!cell->SetLabelMarkup(StyledText(shown, font, colour))) cell->SetLabel(shown);
    cell->SetMinSize(wxSize(width, height));
    return cell;
}

}  // namespace

spCountryCodesScreenHandler::spCountryCodesScreenHandler() {
    spGuiSignals& hub = GetGuiSignals();
    hub.m_sig_show_country_codes.connect(sigc::mem_fun(*this, &spCountryCodesScreenHandler::Show));
    hub.m_sig_close_screen.connect(sigc::mem_fun(*this, &spCountryCodesScreenHandler::CloseByName));
}

void spCountryCodesScreenHandler::Show(wxWindow* parent, spCountryCodeSelector* selector) {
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
        panel->SetVirtualSize(50 * 20, 50 * 20);
        panel->Scroll(0, 0);
    }
    wxSizer* rows = name_label ? name_label->GetContainingSizer() : nullptr;
    if (panel && rows && selector) {
        const wxFont font = name_label->GetFont();
        const wxColour colour = name_label->GetForegroundColour();
        for (int i = 0; i < selector->GetCount(); ++i) {
            rows->Add(Cell(panel, wxString::Format("COUNTRY_NAME_%d", i),
                           selector->GetCountryName(i), 180, wxALIGN_LEFT, font, colour),
                      0, wxALIGN_CENTER_VERTICAL | wxFIXED_MINSIZE);
            rows->Add(
                Cell(panel, wxString::Format("COUNTRY_CODE_%d", i), selector->GetCodeDigits(i), 120,
                     wxALIGN_CENTRE_HORIZONTAL, font, colour),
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
    dialog->ShowModal();
    if (panel) {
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
