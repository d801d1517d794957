// The rate header's value, as a call's provisional and final answers carry it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "service/rate_header.h"
#include "service/service_events.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    if (const auto record = telvane::service::ParseRateValue(value)) {
        (void)telvane::service::RateEventOf(*record);
    }
    return 0;
}
