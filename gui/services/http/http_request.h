#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// What a request reports, on its worker thread (except an OnFailed from a
// start that could not begin, which comes on the starting thread). The
// listener must not touch windows there: it hands results to the GUI
// thread itself. After a successful start exactly one of OnDone and
// OnFailed follows, unless the request is cancelled; after a cancel none.
class spHttpListener {
  public:
    // The server answered, with any status; the body follows.
    virtual void OnStarted() = 0;
    // A piece of the body, at least 4096 bytes except the last before
    // OnDone; the bytes are valid only during the call.
    virtual void OnData(const std::uint8_t* bytes, unsigned length) = 0;
    // The body is complete and every byte has been delivered.
    virtual void OnDone(unsigned total) = 0;
    // The request failed and was not cancelled.
    virtual void OnFailed() = 0;

  protected:
    ~spHttpListener() = default;
};

// How long and how large one request may grow before it fails. A server
// that accepts and then says nothing, trickles, or sends without end must
// not keep a request, and with it its owner's wait, alive for ever.
struct spHttpLimits {
    // Fewer than low_speed_bytes a second for low_speed_seconds, in any
    // phase (waiting for the answer, its headers or its body), fails.
    long low_speed_bytes = 64;
    long low_speed_seconds = 30;
    // The whole request, from its start to the last byte.
    std::chrono::milliseconds total{std::chrono::minutes(2)};
    // The body, which the caller keeps, and all header lines of the answer
    // (interim "100 Continue" answers and redirects included).
    std::size_t max_body_bytes = 16 * 1024 * 1024;
    std::size_t max_header_bytes = 256 * 1024;
};

class spHttpRequestBase {
  public:
    virtual ~spHttpRequestBase() = default;

    // A GET of an http or https URL.
    virtual bool Get(const std::string& url, const std::string& proxy_host, int proxy_port) = 0;
    // A form post to https://host (host may carry ":port") and path;
    // unused is kept for callers that pass it.
    virtual bool Post(const std::string& host, const std::string& body, const std::string& path,
                      const std::string& unused, const std::string& proxy_host, int proxy_port) = 0;
    virtual void Cancel() = 0;

    // Set by the owner before the first request; not owned.
    void SetListener(spHttpListener* listener) { m_listener = listener; }
    const std::string& GetAgent() const { return m_agent; }

  protected:
    spHttpListener* m_listener = nullptr;
    std::string m_agent;
};

// One HTTP(S) request at a time on a worker thread of its own, over libcurl.
// Certificate and host-name checks are always on; only http and https are
// spoken, redirects included (an https request is never redirected to
// plain http). A form post is redirected with its body (307, 308) only to
// the scheme, host and port it was sent to: the body holds an account and
// PIN, and a redirect elsewhere fails the request; the redirects that turn
// it into a GET (301, 302, 303) leave the body behind and are followed.
// Past any of its limits a request fails. Status codes are not examined: an
// error page is delivered as data and ends with OnDone like any other. With
// a proxy host the request goes through "host:port"; without one the usual
// proxy variables of the environment apply. A CA bundle named by
// SSL_CERT_FILE (or a folder by SSL_CERT_DIR) is trusted instead of the
// system's, as OpenSSL's own tools do.
//
// The owner starts, cancels and deletes from one thread. A new start
// cancels the running request first. Cancel wakes the worker and waits at
// most 300 ms for it to end (longer only while a listener operation already
// running finishes); a worker still busy then, as one whose name lookup gets
// no answer, is left to end by itself and calls the listener no more. So no
// callback runs after Cancel returns. Called from a listener operation on
// the worker itself, it only marks the request cancelled.
class spHttpRequest : public spHttpRequestBase {
  public:
    spHttpRequest() = default;
    ~spHttpRequest() override;
    spHttpRequest(const spHttpRequest&) = delete;
    spHttpRequest& operator=(const spHttpRequest&) = delete;

    bool Get(const std::string& url, const std::string& proxy_host, int proxy_port) override;
    bool Post(const std::string& host, const std::string& body, const std::string& path,
              const std::string& unused, const std::string& proxy_host, int proxy_port) override;
    void Cancel() override;

    // For the requests started after it; the body bound is at most what
    // OnDone's count holds.
    void SetLimits(const spHttpLimits& limits);

    // True once the last request ended with OnDone or OnFailed.
    bool IsFinished() const { return m_shared && m_shared->finished.load(); }

    struct Transfer;

    // What the owner and the worker of one request share; a worker left to
    // end by itself keeps it.
    struct Shared {
        // Set by Cancel on either thread; the worker reads it at every turn.
        std::atomic<bool> cancelled{false};
        // Written by the worker, read by the owner.
        std::atomic<bool> finished{false};
        // The worker's multi handle while it runs, so that Cancel can wake
        // it from its wait; guarded by wake_lock.
        std::mutex wake_lock;
        void* multi = nullptr;
        // Held while the listener is called: a cancel waits for an
        // operation under way and none starts after it.
        std::mutex callback_lock;
        // Set by the worker once it has released everything.
        std::mutex end_lock;
        std::condition_variable end_signal;
        bool ended = false;
    };

  private:
    bool Start(const std::string& url, const std::string& body, bool post,
               const std::string& proxy_host, int proxy_port);
    static void Run(Transfer& transfer);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    spHttpLimits m_limits;
};

// The proxy text of a non-empty proxy host: "host:port" with the port as an
// unsigned 16-bit number.
std::string HttpProxyText(const std::string& proxy_host, int proxy_port);
