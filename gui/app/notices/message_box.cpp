#include "notices/message_box.h"

#include <wx/msgdlg.h>

int g_message_box_depth = 0;

int ShowMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent) {
    ++g_message_box_depth;
    const int answer = wxMessageBox(message, caption, style, parent);
    --g_message_box_depth;
    return answer;
}
