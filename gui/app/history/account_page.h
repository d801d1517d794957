#pragma once

#include <cstddef>
#include <string>

#include <wx/event.h>
#include <wx/string.h>

#include "http/http_request.h"

// The account page of the service's web site: an HTTPS form post with the
// brand's account and PIN at the site (ACCOUNT_WEB_ACCOUNT, ACCOUNT_WEB_PIN)
// to its ACCOUNT_WEB_HOST, the reply rewritten so that its form posts back
// to the site, saved as "index.htm" in the user's data folder and opened in
// the browser.
//
// The worker thread only gathers the reply and posts the end of the
// transfer to this object; the page is checked, rewritten, written and
// opened on the GUI thread. The object deletes itself (at the next idle
// time) once the transfer has ended or it has been abandoned. While the
// transfer runs, which against a silent server takes until it gives up,
// the pointer shows that the program is busy.
class spCallHistory : public wxEvtHandler, public spHttpListener {
  public:
    // A reply larger than this is a failure: the transfer stops there.
    static constexpr std::size_t kMaxPageBytes = 4 * 1024 * 1024;

    spCallHistory();
    ~spCallHistory() override;

    // Starts the post and returns at once (GUI thread).
    void RequestAccountPage();
    // Stops the transfer without a trace of it and queues the object for
    // deletion: a newer request replaces this one.
    void Abandon();

    // Worker thread.
    void OnStarted() override;
    void OnData(const std::uint8_t* bytes, unsigned length) override;
    void OnDone(unsigned total) override;
    void OnFailed() override;

  private:
    void OnDownloadCompleted(wxThreadEvent& event);
    void OnDownloadFailed(wxThreadEvent& event);
    void Finish();

    spHttpRequest m_request;
    // The reply so far: written by the worker until it posts the end of
    // the transfer, then handed over inside the event.
    std::string m_page;
    bool m_abandoned = false;
    // This transfer holds one count of the program's busy pointer.
    bool m_busy = false;
};

// The form fields of the post, in order; account and PIN percent-encoded.
std::string AccountFormBody(const wxString& account, const wxString& pin);

// The account page of the GET kind: an http or https address that carries
// the account number and PIN. The browser gets it inside a private page
// saved in place of the posted kind's "index.htm", since its command line
// is open to every user of the computer. False when the address is no web
// address or the page could not be saved.
bool OpenAccountAddress(const wxString& address);
