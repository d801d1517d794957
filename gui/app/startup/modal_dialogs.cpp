#include "startup/modal_dialogs.h"

#include <gtk/gtk.h>
#include <wx/dialog.h>

#include <algorithm>

int spModalDialogs::Enter(wxDialog* dialog) {
    m_open.push_back({dialog, false});
    return wxID_NONE;
}

void spModalDialogs::Exit(wxDialog* dialog) {
    const auto it = std::find_if(m_open.rbegin(), m_open.rend(),
                                 [dialog](const Open& open) { return open.dialog == dialog; });
    if (it != m_open.rend()) m_open.erase(std::next(it).base());
}

void spModalDialogs::CloseInnermost() {
    if (m_open.empty() || m_open.back().asked) return;
    Open& innermost = m_open.back();
    innermost.asked = true;
    if (innermost.dialog->IsModal()) {
        innermost.dialog->EndModal(wxID_CANCEL);
        return;
    }
    // A message box is the toolkit's own dialog, run by GTK: it ends as
    // when its window is closed, which reads as Cancel (or No).
    auto* widget = static_cast<GtkWidget*>(innermost.dialog->GetHandle());
    if (widget != nullptr && GTK_IS_DIALOG(widget))
        gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_DELETE_EVENT);
}
