#include "discovery/dnssd_library.h"

#include <dlfcn.h>

#include <cstdlib>

namespace telvane::discovery {
namespace {

template <typename Fn>
bool Bind(void* handle, const char* name, Fn& out) {
    out = reinterpret_cast<Fn>(dlsym(handle, name));
    return out != nullptr;
}

}  // namespace

DnssdLibrary::~DnssdLibrary() {
    Release();
}

bool DnssdLibrary::Load(const char* file) {
    Release();
    // The compatibility library prints a warning on stderr at its first
    // call unless told not to; the host's stderr is not ours to fill.
    setenv("AVAHI_COMPAT_NOWARN", "1", 0);
    // Never unmapped: the D-Bus library under it keeps process-wide state
    // that does not survive being unloaded (nor does its memory stay
    // reachable for the leak check).
    m_handle = dlopen(file, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!m_handle) return false;
    const bool complete = Bind(m_handle, "DNSServiceRegister", Register) &&
                          Bind(m_handle, "DNSServiceRefDeallocate", RefDeallocate) &&
                          Bind(m_handle, "DNSServiceBrowse", Browse) &&
                          Bind(m_handle, "DNSServiceRefSockFD", RefSockFD) &&
                          Bind(m_handle, "DNSServiceProcessResult", ProcessResult) &&
                          Bind(m_handle, "DNSServiceResolve", Resolve) &&
                          Bind(m_handle, "TXTRecordCreate", TxtCreate) &&
                          Bind(m_handle, "TXTRecordDeallocate", TxtDeallocate) &&
                          Bind(m_handle, "TXTRecordSetValue", TxtSetValue) &&
                          Bind(m_handle, "TXTRecordGetLength", TxtGetLength) &&
                          Bind(m_handle, "TXTRecordGetBytesPtr", TxtGetBytesPtr) &&
                          Bind(m_handle, "TXTRecordGetValuePtr", TxtGetValuePtr) &&
                          Bind(m_handle, "DNSServiceQueryRecord", QueryRecord);
    if (!complete) Release();
    return available();
}

void DnssdLibrary::Release() {
    if (m_handle) dlclose(m_handle);
    m_handle = nullptr;
    Register = nullptr;
    RefDeallocate = nullptr;
    Browse = nullptr;
    RefSockFD = nullptr;
    ProcessResult = nullptr;
    Resolve = nullptr;
    TxtCreate = nullptr;
    TxtDeallocate = nullptr;
    TxtSetValue = nullptr;
    TxtGetLength = nullptr;
    TxtGetBytesPtr = nullptr;
    TxtGetValuePtr = nullptr;
    QueryRecord = nullptr;
}

}  // namespace telvane::discovery
