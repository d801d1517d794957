/*
 * Runs DNS-SD discovery through the run-time-bound library. Start and Reconfigure open a browse
 * for "_<label>._udp" and, when a name is set, register the engine's own instance. Browse replies
 * add and remove entries in m_entries. ResolveNext takes one entry at a time through a resolve and
 * then an A-record query, both held in m_resolve, with m_resolving pointing at the entry in flight
 * and the step timer bounding each stage. A failure marks the entry failed, and the retry timer
 * later clears those marks. Static reply and timer callbacks take the engine lock and forward to
 * member handlers.
 */
#include "discovery/service_discovery.h"

#include <arpa/inet.h>

#include <cctype>
#include <mutex>
#include <optional>

#include "base/libre.h"
#include "discovery/instance_name.h"
#include "discovery/records.h"
#include "trace/trace.h"

namespace telvane::discovery {
namespace {

// How long a resolve or an address query may take before its entry counts
// as failed (the library's own resolve gives up sooner; a query never does).
constexpr std::uint64_t kStepLimitMs = 10000;
// When entries whose resolve failed are tried again.
constexpr std::uint64_t kRetryMs = 5000;

// Lets nullable library strings go into logs and std::string assignments.
const char* Text(const char* text) {
    return text ? text : "";
}

}  // namespace

ServiceDiscovery::ServiceDiscovery(EngineLock& lock, EventQueue& events,
                                   std::function<void()> wake_up)
    : m_lock(lock),
      m_events(events),
      m_wake_up(std::move(wake_up)),
      m_registration(m_library, lock),
      m_browse(m_library, lock),
      m_resolve(m_library, lock),
      m_step_timer(std::make_unique<struct tmr>()),
      m_retry_timer(std::make_unique<struct tmr>()) {
    // Initialised here so that Stop, reached from the destructor, can cancel them even when Start
    // never ran.
    tmr_init(m_step_timer.get());
    tmr_init(m_retry_timer.get());
}

ServiceDiscovery::~ServiceDiscovery() {
    Stop();
}

void ServiceDiscovery::Start(const Settings& settings, in_addr host, std::uint16_t sip_port) {
    std::lock_guard guard(m_lock);
    m_settings = settings;
    m_host = host;
    m_sip_port = sip_port;
    // The prefix is stored even when discovery is off, so IsOwnInstance works after a later
    // Reconfigure turns discovery on.
    m_instance_prefix = InstancePrefix(host, sip_port);
    if (!m_settings.enabled) return;
    StartBrowsing();
    if (!m_settings.name.empty()) Register();
}

void ServiceDiscovery::Reconfigure(const Settings& settings) {
    std::lock_guard guard(m_lock);
    const Settings before = m_settings;
    m_settings = settings;
    // Register uses m_full_type, which StartBrowsing sets, so a type change must restart both, and
    // in that order.
    if (before.enabled != settings.enabled || before.type_label != settings.type_label) {
        StopBrowsing();
        DropRegistration();
        if (!settings.enabled) return;
        StartBrowsing();
        if (!settings.name.empty()) Register();
    } else if (before.name != settings.name || before.description != settings.description) {
        DropRegistration();
        if (settings.enabled && !settings.name.empty()) Register();
    }
}

void ServiceDiscovery::Stop() {
    std::lock_guard guard(m_lock);
    StopBrowsing();
    DropRegistration();
}

void ServiceDiscovery::StartBrowsing() {
    StopBrowsing();
    // Set before the library check, so the type string follows the settings even without the
    // library.
    m_full_type = FullServiceType(m_settings.type_label);
    if (!m_library.available()) return;
    DNSServiceRef ref = nullptr;
    // Interface 0 with a null domain browses every interface in the default domains.
    if (m_library.Browse(&ref, 0, 0, m_full_type.c_str(), nullptr, &BrowseReply, this) ==
            kDNSServiceErr_NoError &&
        m_browse.Adopt(ref)) {
        m_wake_up();
    }
}

void ServiceDiscovery::StopBrowsing() {
    m_browse.Close();
    m_resolve.Close();
    m_resolving = nullptr;
    tmr_cancel(m_step_timer.get());
    tmr_cancel(m_retry_timer.get());
    // Taken out first: a listener called at once may start browsing again.
    const std::list<Entry> gone = m_entries.TakeAll();
    for (const Entry& entry : gone) Report(false, entry);
}

void ServiceDiscovery::Register() {
    // Cycles 0 to 9 (9 becomes 0), so the name always ends in one digit, which IsOwnInstance
    // relies on. It advances even when nothing is registered.
    m_counter = (m_counter + 1) % 10;
    m_instance_name = InstanceName(m_host, m_sip_port, m_counter);
    // A name starting with '0' means browse only, per Settings.
    if (!m_library.available() || m_settings.name.starts_with('0')) return;
    TXTRecordRef txt;
    m_library.TxtCreate(&txt, 0, nullptr);
    const auto set = [&](const char* key, const std::string& value) {
        m_library.TxtSetValue(&txt, key, static_cast<uint8_t>(value.size()), value.data());
    };
    set("name", m_settings.name);
    set("client", "yes");
    if (!m_settings.description.empty()) set("desc", m_settings.description);
    // The old registration is closed only now, just before the new one is made.
    DropRegistration();
    DNSServiceRef ref = nullptr;
    const DNSServiceErrorType error =
        m_library.Register(&ref, 0, 0, m_instance_name.c_str(), m_full_type.c_str(), "local",
                           nullptr, htons(m_sip_port), m_library.TxtGetLength(&txt),
                           m_library.TxtGetBytesPtr(&txt), &RegisterReply, this);
    // The TXT buffer is freed whether or not Register succeeded.
    m_library.TxtDeallocate(&txt);
    if (error == kDNSServiceErr_NoError && m_registration.Adopt(ref)) m_wake_up();
}

void ServiceDiscovery::DropRegistration() {
    m_registration.Close();
}

bool ServiceDiscovery::IsOwnInstance(const char* name) const {
    const std::string_view text(name);
    if (!m_instance_name.empty() && text == m_instance_name) return true;
    // An earlier registration of ours may still be seen for a moment after
    // the next one replaced it: same host and port, another counter digit.
    return !m_instance_prefix.empty() && text.size() == m_instance_prefix.size() + 1 &&
           text.starts_with(m_instance_prefix) &&
           std::isdigit(static_cast<unsigned char>(text.back()));
}

void ServiceDiscovery::Report(bool added, const Entry& entry) {
    // Added and removed events both pass this same filter, so a removal is reported only for an
    // entry whose addition was reported.
    if (!entry.resolved || !entry.client) return;
    m_events.ServiceDiscovery(added, entry.name.c_str(), entry.description.c_str(),
                              entry.address.c_str(), entry.port);
}

void ServiceDiscovery::ResolveNext() {
    // At most one resolve or query runs at a time, and none without a browse.
    if (m_resolving || !m_browse.open()) return;
    bool failed_left = false;
    // Scans from the front, so earlier entries go first. Entries that are resolved or failed are
    // skipped.
    for (Entry& entry : m_entries) {
        if (entry.resolved) continue;
        if (entry.failed) {
            failed_left = true;
            continue;
        }
        DNSServiceRef ref = nullptr;
        if (m_library.Resolve(&ref, 0, 0, entry.instance.c_str(), m_full_type.c_str(),
                              entry.domain.c_str(), &ResolveReply,
                              this) == kDNSServiceErr_NoError &&
            m_resolve.Adopt(ref)) {
            // m_resolving points into m_entries; OnBrowse clears it before removing that entry.
            m_resolving = &entry;
            tmr_start(m_step_timer.get(), kStepLimitMs, &OnStepTimeout, this);
            m_wake_up();
            return;
        }
        // A resolve that cannot start fails the entry at once, and the loop tries the next one.
        entry.failed = true;
        failed_left = true;
    }
    // The retry timer is armed only while a failed entry remains and is not restarted while
    // pending, so retries come at most every kRetryMs.
    if (failed_left && !tmr_isrunning(m_retry_timer.get())) {
        tmr_start(m_retry_timer.get(), kRetryMs, &OnRetry, this);
    }
}

// Shared by error replies, timeouts and query starts that fail: it drops the stage in flight and
// moves on.
void ServiceDiscovery::FailResolving() {
    if (m_resolving) m_resolving->failed = true;
    m_resolving = nullptr;
    m_resolve.Close();
    tmr_cancel(m_step_timer.get());
    ResolveNext();
}

void ServiceDiscovery::OnBrowse(DNSServiceFlags flags, uint32_t interface,
                                DNSServiceErrorType error, const char* name, const char* type,
                                const char* domain) {
    TV_LOG(0, VRX_TRACE_ESSENTIAL, "DNSServiceBrowseReply(?,%d,%d,%d,%s,%s,%s)",
           static_cast<int>(flags), static_cast<int>(interface), static_cast<int>(error),
           Text(name), Text(type), Text(domain));
    if (error != kDNSServiceErr_NoError || !name || IsOwnInstance(name)) return;
    Entry* found = m_entries.Find(name);
    // Repeated adds raise sightings and removes lower it; the entry goes only when the count falls
    // to zero.
    if (flags & kDNSServiceFlagsAdd) {
        if (found) {
            ++found->sightings;
            return;
        }
        Entry entry;
        entry.instance = name;
        entry.domain = Text(domain);
        // Add refuses once the list holds ServiceList::kCapacity entries.
        if (!m_entries.Add(std::move(entry), m_resolving)) {
            TV_LOG(0, VRX_TRACE_DETAIL, "Service %s not kept: %zu services seen already", name,
                   ServiceList::kCapacity);
            return;
        }
        ResolveNext();
        return;
    }
    if (!found || --found->sightings > 0) return;
    // Copied because found is invalid after Remove.
    const Entry gone = *found;
    const bool was_resolving = m_resolving == found;
    m_entries.Remove(found);
    // If the removed entry was in flight, its resolve or query and its timer are dropped before
    // the next entry starts.
    if (was_resolving) {
        m_resolving = nullptr;
        m_resolve.Close();
        tmr_cancel(m_step_timer.get());
        ResolveNext();
    }
    Report(false, gone);
}

void ServiceDiscovery::OnResolve(DNSServiceRef ref, DNSServiceErrorType error,
                                 const char* host_target, uint16_t port, uint16_t txt_length,
                                 const unsigned char* txt) {
    // Replies from a ref already closed or replaced are ignored.
    if (ref != m_resolve.get()) return;
    // The ref is live but no entry is in flight, so close it and carry on with the next entry.
    if (!m_resolving) {
        m_resolve.Close();
        ResolveNext();
        return;
    }
    if (error != kDNSServiceErr_NoError || !host_target) {
        FailResolving();
        return;
    }
    Entry& entry = *m_resolving;
    // The values are copied into strings before m_resolve.Close below.
    const auto description = TxtValue(m_library, txt_length, txt, "desc");
    const auto name = TxtValue(m_library, txt_length, txt, "name");
    const auto client = TxtValue(m_library, txt_length, txt, "client");
    // The library gives the port in network order.
    entry.port = ntohs(port);
    entry.host_target = host_target;
    entry.client = client && *client == "yes";
    // A missing name or desc keeps whatever the entry held before.
    if (name) entry.name = *name;
    if (description) entry.description = *description;
    m_resolve.Close();
    DNSServiceRef query = nullptr;
    // m_resolve now holds the A query on the host target, and the step timer restarts for this
    // second stage.
    if (m_library.QueryRecord(&query, 0, 0, entry.host_target.c_str(), kDNSServiceType_A,
                              kDNSServiceClass_IN, &AddressReply, this) == kDNSServiceErr_NoError &&
        m_resolve.Adopt(query)) {
        tmr_start(m_step_timer.get(), kStepLimitMs, &OnStepTimeout, this);
        m_wake_up();
        return;
    }
    FailResolving();
}

void ServiceDiscovery::OnAddress(DNSServiceRef ref, DNSServiceFlags flags,
                                 DNSServiceErrorType error, uint16_t record_type,
                                 uint16_t data_length, const void* data) {
    if (ref != m_resolve.get()) return;
    if (!m_resolving) {
        m_resolve.Close();
        ResolveNext();
        return;
    }
    // A record going away answers nothing; wait for one that comes.
    if (error == kDNSServiceErr_NoError && !(flags & kDNSServiceFlagsAdd)) return;
    const std::optional<std::string> address = DottedAddress(record_type, data_length, data);
    if (error != kDNSServiceErr_NoError || !address) {
        FailResolving();
        return;
    }
    Entry& entry = *m_resolving;
    // Marked resolved, so ResolveNext skips it from now on.
    entry.resolved = true;
    entry.address = *address;
    m_resolving = nullptr;
    m_resolve.Close();
    tmr_cancel(m_step_timer.get());
    // Copied: a listener called at once may change the list.
    const Entry found = entry;
    // The next resolve starts before the listener runs.
    ResolveNext();
    Report(true, found);
}

void DNSSD_API ServiceDiscovery::BrowseReply(DNSServiceRef, DNSServiceFlags flags,
                                             uint32_t interface, DNSServiceErrorType error,
                                             const char* name, const char* type, const char* domain,
                                             void* context) {
    // context is the this passed at Browse; replies arrive on the engine thread, so the lock
    // guards the shared state.
    auto* self = static_cast<ServiceDiscovery*>(context);
    std::lock_guard guard(self->m_lock);
    self->OnBrowse(flags, interface, error, name, type, domain);
}

void DNSSD_API ServiceDiscovery::ResolveReply(DNSServiceRef ref, DNSServiceFlags, uint32_t,
                                              DNSServiceErrorType error, const char*,
                                              const char* host_target, uint16_t port,
                                              uint16_t txt_length, const unsigned char* txt,
                                              void* context) {
    auto* self = static_cast<ServiceDiscovery*>(context);
    std::lock_guard guard(self->m_lock);
    self->OnResolve(ref, error, host_target, port, txt_length, txt);
}

void DNSSD_API ServiceDiscovery::AddressReply(DNSServiceRef ref, DNSServiceFlags flags, uint32_t,
                                              DNSServiceErrorType error, const char*,
                                              uint16_t record_type, uint16_t, uint16_t data_length,
                                              const void* data, uint32_t, void* context) {
    auto* self = static_cast<ServiceDiscovery*>(context);
    std::lock_guard guard(self->m_lock);
    self->OnAddress(ref, flags, error, record_type, data_length, data);
}

// Registration results, including failures, are not acted on.
void DNSSD_API ServiceDiscovery::RegisterReply(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType,
                                               const char*, const char*, const char*, void*) {}

void ServiceDiscovery::OnStepTimeout(void* arg) {
    auto* self = static_cast<ServiceDiscovery*>(arg);
    std::lock_guard guard(self->m_lock);
    // A timer firing after its stage already ended does nothing.
    if (!self->m_resolving) return;
    TV_LOG(0, VRX_TRACE_DETAIL, "Service %s not resolved in time",
           self->m_resolving->instance.c_str());
    self->FailResolving();
}

void ServiceDiscovery::OnRetry(void* arg) {
    auto* self = static_cast<ServiceDiscovery*>(arg);
    std::lock_guard guard(self->m_lock);
    // Every failed mark is cleared, and ResolveNext retries from the front of the list.
    for (Entry& entry : self->m_entries) entry.failed = false;
    self->ResolveNext();
}

}  // namespace telvane::discovery
