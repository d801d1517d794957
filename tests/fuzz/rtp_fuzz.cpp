// RTP datagrams on a call's RTP port.
#include "kit_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FeedChannel(false, data, size);
    return 0;
}
