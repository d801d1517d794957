#include "history/account_page.h"

#include <wx/app.h>
#include <wx/cursor.h>
#include <wx/utils.h>

#include "brand/global_settings.h"
#include "core/account_page_file.h"
#include "core/program_events.h"
#include "core/string_resource.h"
#include "core/text_format.h"
#include "notices/message_box.h"
#include "skin/open_in_browser.h"
#include "trace/trace_log.h"

namespace {

constexpr char kLookupPath[] = "/account/lookup.asp";
}  // namespace

std::string AccountFormBody(const wxString& account, const wxString& pin) {
    const wxString body = "WCI=login&mode=&p_appname=quenlio&p_nic=341&p_formlang=english&p_sa=" +
                          PercentEncode(account) + "&p_pin=" + PercentEncode(pin);
    return std::string(body.utf8_str());
}

spCallHistory::spCallHistory() {
    m_request.SetListener(this);
    spHttpLimits limits;
    limits.max_body_bytes = kMaxPageBytes;
    m_request.SetLimits(limits);
    Bind(spEVT_DOWNLOAD_COMPLETED, &spCallHistory::OnDownloadCompleted, this);
    Bind(spEVT_DOWNLOAD_FAILED, &spCallHistory::OnDownloadFailed, this);
}

spCallHistory::~spCallHistory() {
    m_request.Cancel();
    if (m_busy) wxEndBusyCursor();
}

// The form signs in with the brand's own account at the service's web site,
// the same for every user; the subscriber's PIN never goes to the web.
void spCallHistory::RequestAccountPage() {
    const spGlobalSettings& brand = *GetGlobalSettings();
    const std::string host(brand.Get("ACCOUNT_WEB_HOST").utf8_str());
    // The program stays usable meanwhile: the arrow stays, with the busy sign.
    if (!m_busy) {
        const wxCursor busy(wxCURSOR_ARROWWAIT);
        wxBeginBusyCursor(&busy);
        m_busy = true;
    }
    // A start that fails reports OnFailed here, which ends this object too.
    m_request.Post(host,
                   AccountFormBody(brand.Get("ACCOUNT_WEB_ACCOUNT"), brand.Get("ACCOUNT_WEB_PIN")),
                   kLookupPath, std::string(), std::string(), 0);
}

void spCallHistory::Abandon() {
    m_abandoned = true;
    Finish();
}

void spCallHistory::OnStarted() {
    m_page.clear();
}

// The request fails past kMaxPageBytes.
void spCallHistory::OnData(const std::uint8_t* bytes, unsigned length) {
    m_page.append(reinterpret_cast<const char*>(bytes), length);
}

void spCallHistory::OnDone(unsigned) {
    auto* event = new wxThreadEvent(spEVT_DOWNLOAD_COMPLETED);
    event->SetPayload(std::move(m_page));
    m_page.clear();
    wxQueueEvent(this, event);
}

void spCallHistory::OnFailed() {
    wxQueueEvent(this, new wxThreadEvent(spEVT_DOWNLOAD_FAILED));
}

void spCallHistory::OnDownloadCompleted(wxThreadEvent& event) {
    if (m_abandoned) return;
    trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_VERBOSE,
                "Callhistory: Inet download completed");
    const std::string page = event.GetPayload<std::string>();
    // The service answers a form it cannot read with a page naming it: that
    // page is no account page and is not shown.
    if (!page.empty() && page.find("Bad Request") == std::string::npos) {
        const std::string host(GetGlobalSettings()->Get("ACCOUNT_WEB_HOST").utf8_str());
        const wxString path =
            SaveAccountPage(RewriteAccountPage(page, host), SavedAccountPagePath());
        if (path.empty()) {
            trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_NOTICE,
                        "spCallHistory::OnDownloadCompleted, %s", "the page could not be saved");
        } else {
            OpenInBrowser(nullptr, path);
        }
    }
    Finish();
}

// The user asked for the page and waits for it: a failure is said, not
// only logged. The box needs nothing of this object, which is gone by then.
void spCallHistory::OnDownloadFailed(wxThreadEvent&) {
    if (m_abandoned) return;
    trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_VERBOSE, "Callhistory: Inet download failed");
    Finish();
    if (wxTheApp == nullptr) return;
    wxTheApp->CallAfter([] {
        const spStringResource& texts = GetStringResource();
        ShowMessageBox(texts.Get("ID_STR_ACCOUNT_PAGE_FAILED"), texts.Get("ID_MAIN_FRAME_TITLE"),
                       kNoticeStyle, wxTheApp->GetTopWindow());
    });
}

void spCallHistory::Finish() {
    m_request.Cancel();
    if (m_busy) wxEndBusyCursor();
    m_busy = false;
    if (wxTheApp != nullptr && !wxTheApp->IsScheduledForDestruction(this))
        wxTheApp->ScheduleForDestruction(this);
}

bool OpenAccountAddress(const wxString& address) {
    if (ClassifyOpenTarget(address) != spOpenTargetKind::kWebLink) return false;
    const wxString path =
        SaveAccountPage(ForwardingPage(std::string(address.utf8_str())), SavedAccountPagePath());
    if (path.empty()) {
        trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_NOTICE, "OpenAccountAddress, %s",
                    "the page could not be saved");
        return false;
    }
    return OpenInBrowser(nullptr, path);
}
