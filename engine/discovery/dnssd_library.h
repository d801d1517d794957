#pragma once

#include <dns_sd.h>

namespace telvane::discovery {

// The DNS-SD library, loaded at run time with its 13 entry points. Only the
// header's types are used at build time: the engine never links the library,
// so a machine without it runs everything else.
class DnssdLibrary {
  public:
    DnssdLibrary() = default;
    ~DnssdLibrary();
    DnssdLibrary(const DnssdLibrary&) = delete;
    DnssdLibrary& operator=(const DnssdLibrary&) = delete;

    // Loads the file (a bare name goes through the loader's search); the
    // library is kept only when every entry point is found.
    bool Load(const char* file);
    bool available() const { return m_handle != nullptr; }

    decltype(&::DNSServiceRegister) Register = nullptr;
    decltype(&::DNSServiceRefDeallocate) RefDeallocate = nullptr;
    decltype(&::DNSServiceBrowse) Browse = nullptr;
    decltype(&::DNSServiceRefSockFD) RefSockFD = nullptr;
    decltype(&::DNSServiceProcessResult) ProcessResult = nullptr;
    decltype(&::DNSServiceResolve) Resolve = nullptr;
    decltype(&::TXTRecordCreate) TxtCreate = nullptr;
    decltype(&::TXTRecordDeallocate) TxtDeallocate = nullptr;
    decltype(&::TXTRecordSetValue) TxtSetValue = nullptr;
    decltype(&::TXTRecordGetLength) TxtGetLength = nullptr;
    decltype(&::TXTRecordGetBytesPtr) TxtGetBytesPtr = nullptr;
    decltype(&::TXTRecordGetValuePtr) TxtGetValuePtr = nullptr;
    decltype(&::DNSServiceQueryRecord) QueryRecord = nullptr;

  private:
    void Release();

    void* m_handle = nullptr;
};

}  // namespace telvane::discovery
