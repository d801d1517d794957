#pragma once

#include <atomic>
#include <cstdint>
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
// plain http). Status codes are not examined: an error page is delivered
// as data and ends with OnDone like any other. With a proxy host the
// request goes through "host:port"; without one the usual proxy variables of
// the environment apply. A CA bundle named by SSL_CERT_FILE (or a folder by
// SSL_CERT_DIR) is trusted instead of the system's, as OpenSSL's own tools
// do.
//
// The owner starts, cancels and deletes from one thread. A new start
// cancels the running request first. Cancel wakes the worker and joins it,
// so no callback runs after it returns; called from a listener operation on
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

    // True once the last request ended with OnDone or OnFailed.
    bool IsFinished() const { return m_finished.load(); }

    struct Transfer;

  private:
    bool Start(const std::string& url, const std::string& body, bool post,
               const std::string& proxy_host, int proxy_port);
    void Run(Transfer& transfer);
    void Fail();

    // Written by the worker, read by the owner.
    std::atomic<bool> m_finished{false};
    // Set by Cancel on either thread; the worker reads it at every turn.
    std::atomic<bool> m_cancelled{false};
    // The worker's multi handle while it runs, so that Cancel can wake it
    // from its wait; guarded by m_wake_lock.
    std::mutex m_wake_lock;
    void* m_multi = nullptr;
    std::thread m_thread;
};

// The proxy text of a non-empty proxy host: "host:port" with the port as an
// unsigned 16-bit number.
std::string HttpProxyText(const std::string& proxy_host, int proxy_port);
