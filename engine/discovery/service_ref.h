#pragma once

#include "base/engine_lock.h"
#include "discovery/dnssd_library.h"

namespace telvane::discovery {

// One open DNS-SD reference with its socket served by the engine loop
// (libre's fd_listen). When the socket is readable the loop's handler takes
// the engine lock and lets the library run the reference's reply handlers.
// Used under the engine lock only; Close may run inside those handlers.
class ServiceRef {
  public:
    ServiceRef(const DnssdLibrary& library, EngineLock& lock) : m_library(library), m_lock(lock) {}
    ~ServiceRef() { Close(); }
    ServiceRef(const ServiceRef&) = delete;
    ServiceRef& operator=(const ServiceRef&) = delete;

    // Takes `ref` over (closing what was open) and listens on its socket;
    // false, with `ref` deallocated, when the socket cannot be served.
    bool Adopt(DNSServiceRef ref);
    // Stops listening and deallocates the reference.
    void Close();

    bool open() const { return m_ref != nullptr; }
    DNSServiceRef get() const { return m_ref; }

  private:
    static void OnReadable(int flags, void* arg);

    const DnssdLibrary& m_library;
    EngineLock& m_lock;
    DNSServiceRef m_ref = nullptr;
    int m_fd = -1;
};

}  // namespace telvane::discovery
