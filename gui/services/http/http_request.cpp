/*
 * Runs one HTTP GET or form POST at a time on a worker thread with libcurl's multi interface. It
 * reports to a listener: OnStarted once the server answers, OnData in chunks, then OnDone with the
 * byte count or OnFailed. Start configures an easy handle and moves a Transfer, which owns the
 * libcurl handles, into the thread. The request keeps only the Shared block, with the cancel flag,
 * the multi handle for wake-ups and the end signal. Cancel sets the flag under the callback lock,
 * wakes the poll and waits briefly for the thread.
 */
#include "http/http_request.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>

#include "http/curl_library.h"
#include "trace/byte_buffer.h"

namespace {

// Size of the receive buffer, and the amount of data that triggers a hand-over to the listener.
constexpr std::size_t kChunkBytes = 4096;
// How long Cancel waits for the worker before it detaches the thread.
constexpr auto kCancelWait = std::chrono::milliseconds(300);
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kMaxRedirects = 5;
// Upper bound of one wait in multi_poll; a wake-up from Cancel cuts it short.
constexpr int kPollMilliseconds = 1000;

// A handle exists only once the library is open.
struct EasyDeleter {
    void operator()(CURL* easy) const { OpenCurlLibrary()->easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { OpenCurlLibrary()->multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { OpenCurlLibrary()->slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { OpenCurlLibrary()->url_cleanup(url); }
};

char Lower(char c) {
    // ASCII only and independent of the C locale, since header names and URL parts are compared
    // byte by byte.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, const char* prefix) {
    // prefix must be lower case, because only text is folded. A text shorter than the prefix does
    // not match.
    for (std::size_t k = 0; prefix[k] != '\0'; ++k) {
        if (k >= text.size() || Lower(text[k]) != prefix[k]) return false;
    }
    return true;
}

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Scheme, host and port of url, resolved against base when base is given
// and url is relative; "" when it does not parse.
std::string OriginOf(const std::string& url, const char* base) {
    const spCurlLibrary* curl = OpenCurlLibrary();
    std::unique_ptr<CURLU, UrlDeleter> handle(curl->url());
    if (!handle) return {};
    // The base is set first and the url after it, so libcurl resolves a relative url against the
    // base.
    if (base != nullptr && curl->url_set(handle.get(), CURLUPART_URL, base, 0) != CURLUE_OK)
        return {};
    if (curl->url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    std::string origin;
    for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        char* text = nullptr;
        const unsigned flags = part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0;
        if (curl->url_get(handle.get(), part, &text, flags) != CURLUE_OK) return {};
        for (const char* c = text; *c != '\0'; ++c) origin += Lower(*c);
        origin += ' ';
        curl->free(text);
    }
    return origin;
}

// The status code of a status line ("HTTP/1.1 307 Temporary Redirect").
long StatusOf(std::string_view line) {
    // "HTTP/1.1 307 Temporary Redirect" gives 307. A line with no space, or with no digit after
    // the first space, gives 0.
    const std::size_t space = line.find(' ');
    long status = 0;
    for (std::size_t k = space + 1; space != std::string_view::npos && k < line.size(); ++k) {
        if (line[k] < '0' || line[k] > '9') break;
        status = status * 10 + (line[k] - '0');
    }
    return status;
}

}  // namespace

// Everything one request needs, owned by its worker thread.
struct spHttpRequest::Transfer {
    // Shared with the spHttpRequest; this reference keeps the block alive for a detached worker
    // after the request is gone.
    std::shared_ptr<Shared> shared;
    // Copied from the request at Start and called only through Tell.
    spHttpListener* listener = nullptr;
    std::unique_ptr<CURLM, MultiDeleter> multi;
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::unique_ptr<curl_slist, ListDeleter> headers;
    // Holds received body bytes until kChunkBytes have gathered or the transfer ends.
    spByteBuffer buffer{kChunkBytes};
    // total counts the body bytes accepted so far and never exceeds max_body_bytes, so the
    // subtraction in OnBody cannot wrap.
    std::size_t total = 0;
    std::size_t max_body_bytes = 0;
    // Adds up the header lines of all answers together, redirects included, against
    // max_header_bytes.
    std::size_t header_bytes = 0;
    std::size_t max_header_bytes = 0;
    // Of a form post: where its body may go, and the status of the answer
    // whose header lines are coming in.
    bool post = false;
    // The OriginOf string of the post URL; Start will not post when it is empty.
    std::string origin;
    long status = 0;
    // Records that OnStarted has been sent, so it is sent once only.
    bool started = false;
    bool refused = false;  // past a limit, no room for the body, or sent elsewhere

    bool Cancelled() const { return shared->cancelled.load(); }

    // Calls the listener unless the request was cancelled; false when it is
    // cancelled now.
    template <typename Operation>
    bool Tell(Operation operation) {
        {
            // Cancel sets the flag under the same lock, so it waits out a call in progress, and no
            // listener call starts after Cancel has taken the lock.
            std::lock_guard<std::mutex> lock(shared->callback_lock);
            if (Cancelled()) return false;
            if (listener) operation(*listener);
        }
        // Checked again because the listener may have cancelled during the call.
        return !Cancelled();
    }

    // The server answered (whatever its status: an error page is a page
    // like any other, and its reader decides what it means).
    bool Begin() {
        started = true;
        // The first body bytes, or the end of a transfer without a body, count as the answer.
        return Tell([](spHttpListener& l) { l.OnStarted(); });
    }

    bool Deliver() {
        const bool going_on = Tell([this](spHttpListener& l) {
            // The length cast holds because SetLimits keeps max_body_bytes within unsigned.
            l.OnData(buffer.Unread(), static_cast<unsigned>(buffer.UnreadLength()));
        });
        buffer.Clear();
        return going_on;
    }

    void Fail() {
        shared->finished = true;
        Tell([](spHttpListener& l) { l.OnFailed(); });
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto& transfer = *static_cast<Transfer*>(user);
        const size_t length = size * count;
        // Returning anything other than length makes libcurl abort with a write error; every
        // refusal in the callbacks relies on this.
        if (transfer.Cancelled()) return 0;
        if (!transfer.started && !transfer.Begin()) return 0;
        // The check compares against the remaining room, so total + length cannot overflow. With a
        // limit of 1000 and 900 taken, a 200-byte block is refused.
        if (length > transfer.max_body_bytes - transfer.total) {
            transfer.refused = true;
            return 0;
        }
        transfer.buffer.Compact();
        // A non-zero result from Append means the bytes could not be stored, and the body is
        // refused.
        if (transfer.buffer.Append(reinterpret_cast<const std::uint8_t*>(data), length) != 0) {
            transfer.refused = true;
            return 0;
        }
        transfer.total += length;
        // A tail smaller than a chunk waits for Run to deliver it at the end.
        if (transfer.buffer.UnreadLength() >= kChunkBytes && !transfer.Deliver()) return 0;
        return length;
    }

    // Every header line of every answer, interim and redirecting ones
    // included.
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto& transfer = *static_cast<Transfer*>(user);
        const size_t length = size * count;
        if (transfer.Cancelled()) return 0;
        // The limit covers the headers of all answers together, so a long redirect chain can reach
        // it.
        transfer.header_bytes += length;
        if (transfer.header_bytes > transfer.max_header_bytes) {
            transfer.refused = true;
            return 0;
        }
        const std::string_view line(data, length);
        // Each status line, interim ones included, resets status, so the Location check below
        // applies to the answer being read.
        if (StartsWithNoCase(line, "http/")) {
            transfer.status = StatusOf(line);
        } else if (transfer.post && (transfer.status == 307 || transfer.status == 308) &&
                   StartsWithNoCase(line, "location:")) {
            char* base = nullptr;
            // The target is resolved against the URL in effect now, so a relative "/next" keeps
            // the current origin.
            OpenCurlLibrary()->easy_getinfo(transfer.easy.get(), CURLINFO_EFFECTIVE_URL, &base);
            // substr(9) drops "location:", and Trimmed removes the leading blank and the trailing
            // CR LF.
            const std::string target(Trimmed(line.substr(9)));
            if (OriginOf(target, base) != transfer.origin) {
                transfer.refused = true;
                return 0;
            }
        }
        return length;
    }

    // libcurl asks this between its steps: a non-zero answer aborts the
    // transfer, so a cancel needs no more than the flag.
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Transfer*>(user)->Cancelled() ? 1 : 0;
    }
};

std::string HttpProxyText(const std::string& proxy_host, int proxy_port) {
    // Host "proxy.lan" with port 3128 gives "proxy.lan:3128"; the port is written as a 16-bit
    // unsigned number.
    return proxy_host + ":" + std::to_string(static_cast<std::uint16_t>(proxy_port));
}

void spHttpRequest::SetLimits(const spHttpLimits& limits) {
    m_limits = limits;
    // Capped so that every accepted body size fits the unsigned counts that OnData and OnDone
    // take.
    m_limits.max_body_bytes =
        std::min<std::size_t>(limits.max_body_bytes, std::numeric_limits<unsigned>::max());
}

spHttpRequest::~spHttpRequest() {
    // Cancelling first means the worker calls no listener after this object is gone.
    Cancel();
    m_listener = nullptr;
}

bool spHttpRequest::Get(const std::string& url, const std::string& proxy_host, int proxy_port) {
    return Start(url, std::string(), false, proxy_host, proxy_port);
}

bool spHttpRequest::Post(const std::string& host, const std::string& body, const std::string& path,
                         const std::string&, const std::string& proxy_host, int proxy_port) {
    m_agent = "Oqu World";
    return Start("https://" + host + path, body, true, proxy_host, proxy_port);
}

bool spHttpRequest::Start(const std::string& url, const std::string& body, bool post,
                          const std::string& proxy_host, int proxy_port) {
    // A running request is cancelled before a new one replaces it. m_shared is then replaced,
    // while the old worker keeps its own block.
    if (m_thread.joinable()) Cancel();
    m_shared = std::make_shared<Shared>();
    const spCurlLibrary* curl = OpenCurlLibrary();
    // Without libcurl the request fails at once: OnFailed is called on this thread before Start
    // returns false.
    if (curl == nullptr) {
        if (m_listener) m_listener->OnFailed();
        return false;
    }

    auto transfer = std::make_unique<Transfer>();
    transfer->shared = m_shared;
    transfer->listener = m_listener;
    transfer->max_body_bytes = m_limits.max_body_bytes;
    transfer->max_header_bytes = m_limits.max_header_bytes;
    transfer->post = post;
    transfer->multi.reset(curl->multi_init());
    transfer->easy.reset(curl->easy_init());
    CURL* easy = transfer->easy.get();
    // A post needs its own origin to check redirects, so an unparsable URL fails the request.
    if (post) transfer->origin = OriginOf(url, nullptr);
    if (!transfer->multi || !easy || transfer->buffer.Capacity() == 0 ||
        (post && transfer->origin.empty())) {
        if (m_listener) m_listener->OnFailed();
        return false;
    }

    curl->easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Only http and https are allowed. A transfer that starts on https may only be redirected to
    // https.
    curl->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl->easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl->easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                      StartsWithNoCase(url, "https://") ? "https" : "http,https");
    // The peer certificate and the host name are both verified. SSL_CERT_FILE and SSL_CERT_DIR,
    // when set and non-empty, give the CA locations.
    curl->easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file)
        curl->easy_setopt(easy, CURLOPT_CAINFO, file);
    if (const char* folder = std::getenv("SSL_CERT_DIR"); folder && *folder)
        curl->easy_setopt(easy, CURLOPT_CAPATH, folder);
    if (!proxy_host.empty()) {
        curl->easy_setopt(easy, CURLOPT_PROXY, HttpProxyText(proxy_host, proxy_port).c_str());
    }
    // Stops libcurl from using signals for timeouts, since other threads run in this process.
    curl->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A cancel does not wait for a name lookup under way: the resolver's
    // thread is left to end by itself instead of being joined.
    curl->easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl->easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, m_limits.low_speed_bytes);
    curl->easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, m_limits.low_speed_seconds);
    // The whole transfer, name lookup and redirects included, must end within this many
    // milliseconds.
    curl->easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(m_limits.total.count()));
    // Lets libcurl refuse a body whose announced size is too big before any of it arrives; OnBody
    // still counts the bytes as they come.
    curl->easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                      static_cast<curl_off_t>(m_limits.max_body_bytes));
    if (!m_agent.empty()) curl->easy_setopt(easy, CURLOPT_USERAGENT, m_agent.c_str());

    curl_slist* headers = nullptr;
    if (post) {
        headers = curl->slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
        // The size is set before COPYPOSTFIELDS, so libcurl copies exactly body.size() bytes, zero
        // included.
        curl->easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl->easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
    } else {
        headers = curl->slist_append(headers, "Pragma: no-cache");
        headers = curl->slist_append(headers, "Cache-Control: no-cache");
    }
    // The list must last as long as the easy handle uses it, so the Transfer owns it.
    transfer->headers.reset(headers);
    curl->easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    curl->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    // The raw pointer stays valid after the unique_ptr moves into the thread, because only
    // ownership moves.
    curl->easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl->easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl->easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    // 0 turns progress callbacks on; without them OnProgress never runs and a cancel would have to
    // wait for the poll.
    curl->easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl->easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    curl->easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());
    if (curl->multi_add_handle(transfer->multi.get(), easy) != CURLM_OK) {
        if (m_listener) m_listener->OnFailed();
        return false;
    }

    {
        std::lock_guard<std::mutex> lock(m_shared->wake_lock);
        // Published before the thread starts, so Cancel always finds a handle to wake; the worker
        // withdraws it before the handle is freed.
        m_shared->multi = transfer->multi.get();
    }
    try {
        // The thread frees the Transfer before it sets ended, so once Cancel sees ended, every
        // libcurl handle is gone.
        m_thread = std::thread([shared = m_shared, job = std::move(transfer)]() mutable {
            Run(*job);
            job.reset();
            std::lock_guard<std::mutex> lock(shared->end_lock);
            shared->ended = true;
            shared->end_signal.notify_all();
        });
    } catch (const std::system_error&) {
        {
            // The Transfer was destroyed together with the lambda, so the multi pointer it
            // published is withdrawn.
            std::lock_guard<std::mutex> lock(m_shared->wake_lock);
            m_shared->multi = nullptr;
        }
        if (m_listener) m_listener->OnFailed();
        return false;
    }
    return true;
}

void spHttpRequest::Run(Transfer& transfer) {
    const spCurlLibrary* curl = OpenCurlLibrary();
    Shared& shared = *transfer.shared;
    CURLM* multi = transfer.multi.get();
    // Starts at 1 so that multi_perform runs at least once.
    int running = 1;
    while (running > 0 && !shared.cancelled) {
        if (curl->multi_perform(multi, &running) != CURLM_OK) break;
        // Waits up to kPollMilliseconds for activity; multi_wakeup from Cancel ends the wait
        // early.
        if (running > 0) curl->multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
    // Stays CURLE_FAILED_INIT when no done message arrives, as after a cancel or a multi error,
    // and then counts as a failure.
    CURLcode result = CURLE_FAILED_INIT;
    int queued = 0;
    while (CURLMsg* message = curl->multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    curl->multi_remove_handle(multi, transfer.easy.get());
    {
        // Cleared under wake_lock, so Cancel never wakes a handle the Transfer is about to free.
        std::lock_guard<std::mutex> lock(shared.wake_lock);
        shared.multi = nullptr;
    }
    // A cancelled request reports nothing.
    if (shared.cancelled) return;

    // Begin here sends OnStarted for a transfer with no body, so it still comes before OnDone.
    const bool ok = result == CURLE_OK && !transfer.refused &&
                    (transfer.started || transfer.Begin()) && !shared.cancelled;
    if (!ok) {
        transfer.Fail();
        return;
    }
    // The last partial chunk goes out last; a cancel during it ends the run without OnDone.
    if (transfer.buffer.UnreadLength() > 0 && !transfer.Deliver()) return;
    shared.finished = true;
    const auto total = static_cast<unsigned>(transfer.total);  // bounded by SetLimits
    transfer.Tell([total](spHttpListener& l) { l.OnDone(total); });
}

void spHttpRequest::Cancel() {
    if (!m_thread.joinable()) return;
    Shared& shared = *m_shared;
    // From a listener operation the worker is this very thread: it sees the
    // flag when the operation returns and ends by itself.
    if (m_thread.get_id() == std::this_thread::get_id()) {
        shared.cancelled = true;
        return;
    }
    {
        // Taking callback_lock waits for any listener call in progress, so no listener call begins
        // after this block.
        std::lock_guard<std::mutex> lock(shared.callback_lock);
        shared.cancelled = true;
    }
    {
        std::lock_guard<std::mutex> lock(shared.wake_lock);
        if (shared.multi != nullptr)
            OpenCurlLibrary()->multi_wakeup(static_cast<CURLM*>(shared.multi));
    }
    std::unique_lock<std::mutex> lock(shared.end_lock);
    // A worker still busy after kCancelWait, for example in a slow callback, is detached instead
    // of joined.
    if (shared.end_signal.wait_for(lock, kCancelWait, [&shared] { return shared.ended; })) {
        lock.unlock();
        m_thread.join();
    } else {
        // It holds all it uses and will call no listener: let it end alone.
        lock.unlock();
        m_thread.detach();
    }
}
