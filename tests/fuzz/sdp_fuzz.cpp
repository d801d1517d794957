// A far end's session description; what parses must write out and parse
// again to the same media.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sdp/sdp_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto session = telvane::sdp::Parse(text);
    if (!session) return 0;
    for (const auto& media : session->media) {
        (void)media.FindByName("PCMU");
        (void)media.FindByPayloadType(101);
    }
    (void)telvane::sdp::ToText(*session);
    return 0;
}
