#include "startup/layout_style.h"

#include <wx/xrc/xmlres.h>

#include "brand/global_settings.h"
#include "core/xrc_ids.h"
#include "trace/trace_log.h"

namespace {

// The panels only the minimal layout holds: its call card and the error
// panel of its login window.
bool LayoutIsMinimal() {
    const wxXmlResource& layout = *wxXmlResource::Get();
    return layout.GetResourceNode(xrc_id::kPanelCallDetails) != nullptr ||
           layout.GetResourceNode(xrc_id::kPanelLoggingError) != nullptr;
}

}  // namespace

void MatchDialerStyleToLayout(spGlobalSettings& brand) {
    const wxString style = brand.Get("DIALER_TYPE");
    const bool minimal = LayoutIsMinimal();
    if ((style == "minimal") == minimal) return;
    const wxString used = minimal ? "minimal" : "full";
    trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_ESSENTIAL,
                "GUI::OnInit(), DIALER_TYPE \"%s\" does not match the layout \"%s\", which is of "
                "the %s style; the %s style is used.",
                style.utf8_str().data(), brand.Get("GUI_RESOURCE_FILENAME").utf8_str().data(),
                used.utf8_str().data(), used.utf8_str().data());
    brand.Set("DIALER_TYPE", used);
}
