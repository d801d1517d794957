// RTCP datagrams on a call's RTCP port.
#include "kit_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FeedChannel(true, data, size);
    return 0;
}
