// DNS-SD records from a neighbour: the TXT record of a resolved service
// (read through the DNS-SD library's own parser) and the answer to an
// address query. The first byte is the address answer's record type, the
// rest is both the TXT record and the address answer's data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "discovery/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace telvane::discovery;
    static DnssdLibrary* const library = [] {
        auto* loaded = new DnssdLibrary;
        loaded->Load("libdns_sd.so.1");
        return loaded;
    }();
    if (size < 1 || size > 0x10000) return 0;
    // An exactly sized copy, so that ASan sees a byte read past the record.
    const std::vector<std::uint8_t> record(data + 1, data + size);
    const auto length = static_cast<std::uint16_t>(record.size());
    for (const char* key : {"desc", "name", "client", ""}) {
        const auto value = TxtValue(*library, length, record.data(), key);
        if (!value) continue;
        if (value->size() > kTxtValueLimit || value->find('\0') != std::string::npos) std::abort();
    }
    const auto address = DottedAddress(data[0], length, record.data());
    if (address && (data[0] != kDNSServiceType_A || length != 4)) std::abort();
    return 0;
}
