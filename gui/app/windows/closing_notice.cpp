#include "windows/closing_notice.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/icon.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "brand/global_settings.h"
#include "core/text_format.h"

spClosingNotice::spClosingNotice(std::chrono::milliseconds patience)
    : m_start(std::chrono::steady_clock::now()), m_patience(patience) {}

spClosingNotice::~spClosingNotice() {
    if (m_frame != nullptr) m_frame->Destroy();
    if (m_loop && wxEventLoopBase::GetActive() == m_loop.get()) wxEventLoopBase::SetActive(nullptr);
}

void spClosingNotice::Tick() {
    if (m_frame == nullptr) {
        if (std::chrono::steady_clock::now() - m_start < m_patience) return;
        const wxString product = GetGlobalSettings()->Get("APP_NAME");
        m_frame = new wxFrame(nullptr, wxID_ANY, FormatString("ID_STR_CLOSING_TITLE", {product}),
                              wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSTAY_ON_TOP);
        const wxString icon_file = GetGlobalSettings()->Get("APP_ICON_FILENAME");
        wxIcon icon;
        if (!icon_file.empty() && icon.LoadFile(icon_file, wxBITMAP_TYPE_ANY))
            m_frame->SetIcon(icon);
        // Nothing to cancel: the wait ends by itself.
        m_frame->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) {
            if (event.CanVeto()) event.Veto();
        });
        auto* panel = new wxPanel(m_frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(panel, wxID_ANY, FormatString("ID_STR_CLOSING_MSG", {product})),
                   0, wxALL, 20);
        panel->SetSizer(sizer);
        sizer->SetSizeHints(m_frame);
        m_frame->CentreOnScreen();
        m_frame->Show();
    }
    // The program's own loop has ended: the window is drawn by one of its
    // own, which handles only drawing and sizing (no key, click or engine
    // event while the program ends).
    if (wxEventLoopBase::GetActive() == nullptr) {
        m_loop.reset(wxTheApp->GetTraits()->CreateEventLoop());
        wxEventLoopBase::SetActive(m_loop.get());
    }
    wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_UI);
}
