#include "notices/message_box.h"

#include <gtk/gtk.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "core/string_resource.h"

int g_message_box_depth = 0;

int ShowMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent) {
    ++g_message_box_depth;
    const int answer = wxMessageBox(message, caption, style, parent);
    --g_message_box_depth;
    return answer;
}

namespace {

// Sees each modal dialog before it shows; a message box gets its labels
// then, before the toolkit builds its buttons.
class spMessageBoxLabels : public wxModalDialogHook {
  protected:
    int Enter(wxDialog* dialog) override {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (box == nullptr) return wxID_NONE;
        const spStringResource& texts = GetStringResource();
        const wxString& ok = texts.Get("ID_STR_OK_BUTTON_LABEL");
        const wxString& cancel = texts.Get("ID_STR_CANCEL_BUTTON_LABEL");
        const wxString& yes = texts.Get("ID_STR_YES_BUTTON_LABEL");
        const wxString& no = texts.Get("ID_STR_NO_BUTTON_LABEL");
        // A missing text keeps the toolkit's label.
        if (!ok.empty()) box->SetOKLabel(ok);
        if (!ok.empty() && !cancel.empty()) box->SetOKCancelLabels(ok, cancel);
        if (!yes.empty() && !no.empty()) box->SetYesNoLabels(yes, no);
        if (!yes.empty() && !no.empty() && !cancel.empty())
            box->SetYesNoCancelLabels(yes, no, cancel);
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

}  // namespace

void LabelMessageBoxButtons() {
    // It lives as long as the process: the toolkit's list of hooks holds it.
    static const bool registered = [] {
        (new spMessageBoxLabels)->Register();
        return true;
    }();
    (void)registered;
}

namespace {

// Realised, a window has not yet asked for its place: that comes as it
// shows, with the gravity set here.
gboolean PlaceByClientArea(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    auto* instance = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (GTK_IS_MESSAGE_DIALOG(instance))
        gtk_window_set_gravity(GTK_WINDOW(instance), GDK_GRAVITY_STATIC);
    return TRUE;
}

}  // namespace

void CentreMessageBoxesOnTheirParents() {
    static const bool added = [] {
        g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0,
                                   PlaceByClientArea, nullptr, nullptr);
        return true;
    }();
    (void)added;
}
