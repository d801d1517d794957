#include "skin/ext_link_html_window.h"

#include "skin/open_in_browser.h"

wxIMPLEMENT_DYNAMIC_CLASS(spExtLinkHtmlWindow, wxHtmlWindow);

void spExtLinkHtmlWindow::OnLinkClicked(const wxHtmlLinkInfo& link) {
    OpenInBrowser(nullptr, link.GetHref());
}
