#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/engine_lock.h"
#include "discovery/dnssd_library.h"
#include "discovery/service_list.h"
#include "discovery/service_ref.h"
#include "events/event_queue.h"

struct tmr;

namespace telvane::discovery {

// The engine parameters that drive discovery.
struct Settings {
    bool enabled = false;     // browse (and announce)
    std::string name;         // TXT "name"; empty: no announcement; "0...": browse only
    std::string description;  // TXT "desc", left out when empty
    std::string type_label;   // the service type is "_<label>._udp"
};

// Announces the engine on the local network and reports the other
// softphones of its kind as events of kind 7: a browse for the service type,
// then, one entry at a time, a resolve (TXT values, port, host) and an
// address query (type A) of the entry's host.
//
// Every operation and reply handler runs under the engine lock: the
// operations on the threads that call Init, SetConfig and Terminate, the
// replies on the engine thread inside the loop's socket handlers.
// A resolve or address query that fails, answers with an error or takes
// longer than a step may leaves its entry unresolved; it is tried again a
// few seconds later.
class ServiceDiscovery {
  public:
    ServiceDiscovery(EngineLock& lock, EventQueue& events, std::function<void()> wake_up);
    ~ServiceDiscovery();
    ServiceDiscovery(const ServiceDiscovery&) = delete;
    ServiceDiscovery& operator=(const ServiceDiscovery&) = delete;

    // Binds the DNS-SD library by file name; without it nothing else acts.
    bool LoadLibrary(const char* file) { return m_library.Load(file); }
    bool available() const { return m_library.available(); }

    // Init: the engine's own address and SIP port name its instance; then
    // browse and announce as the settings say.
    void Start(const Settings& settings, in_addr host, std::uint16_t sip_port);
    // SetConfig of the discovery parameters: restarts what their change needs.
    void Reconfigure(const Settings& settings);
    // Terminate: no browse, no announcement, no entries.
    void Stop();

  private:
    using Entry = ServiceEntry;

    void StartBrowsing();
    void StopBrowsing();
    void Register();
    void DropRegistration();
    void ResolveNext();
    void FailResolving();
    bool IsOwnInstance(const char* name) const;
    void Report(bool added, const Entry& entry);

    void OnBrowse(DNSServiceFlags flags, uint32_t interface, DNSServiceErrorType error,
                  const char* name, const char* type, const char* domain);
    void OnResolve(DNSServiceRef ref, DNSServiceErrorType error, const char* host_target,
                   uint16_t port, uint16_t txt_length, const unsigned char* txt);
    void OnAddress(DNSServiceRef ref, DNSServiceFlags flags, DNSServiceErrorType error,
                   uint16_t record_type, uint16_t data_length, const void* data);

    static void DNSSD_API BrowseReply(DNSServiceRef ref, DNSServiceFlags flags, uint32_t interface,
                                      DNSServiceErrorType error, const char* name, const char* type,
                                      const char* domain, void* context);
    static void DNSSD_API ResolveReply(DNSServiceRef ref, DNSServiceFlags flags, uint32_t interface,
                                       DNSServiceErrorType error, const char* full_name,
                                       const char* host_target, uint16_t port, uint16_t txt_length,
                                       const unsigned char* txt, void* context);
    static void DNSSD_API AddressReply(DNSServiceRef ref, DNSServiceFlags flags, uint32_t interface,
                                       DNSServiceErrorType error, const char* full_name,
                                       uint16_t record_type, uint16_t record_class,
                                       uint16_t data_length, const void* data, uint32_t ttl,
                                       void* context);
    static void DNSSD_API RegisterReply(DNSServiceRef ref, DNSServiceFlags flags,
                                        DNSServiceErrorType error, const char* name,
                                        const char* type, const char* domain, void* context);
    static void OnStepTimeout(void* arg);
    static void OnRetry(void* arg);

    EngineLock& m_lock;
    EventQueue& m_events;
    std::function<void()> m_wake_up;
    DnssdLibrary m_library;

    Settings m_settings;
    in_addr m_host{};
    std::uint16_t m_sip_port = 0;
    std::string m_full_type;
    std::string m_instance_name;
    std::string m_instance_prefix;
    int m_counter = 0;

    ServiceRef m_registration;
    ServiceRef m_browse;
    // The resolve, then the address query, of the entry being resolved.
    ServiceRef m_resolve;
    ServiceList m_entries;
    Entry* m_resolving = nullptr;

    std::unique_ptr<struct tmr> m_step_timer;
    std::unique_ptr<struct tmr> m_retry_timer;
};

}  // namespace telvane::discovery
