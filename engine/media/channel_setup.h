#pragma once

#include "media/channel_context.h"
#include "telvane/telvane.h"

namespace telvane::media {

struct ChannelSettings {
    int rtp_port_min = 10000;  // 0: the system chooses
    int rtp_port_max = 0;      // counts only when above the minimum
    bool scramble_media = false;
    bool microphone_muted = true;
};

// Gives the call a fresh channel listening on an even RTP port with RTCP
// next to it, the microphone as the caller's rule says, and receive payload
// types that match the offers the engine makes: telephone-event on 101 and
// any other codec of the kit that sat there on 127.
// 0, VRX_ERR_FAILED_TO_CREATE_CHANNEL or VRX_FAILED_TO_ALLOCATE_PORT_IN_RANGE.
int SetUpChannel(ChannelContext& context, const ChannelSettings& settings);

}  // namespace telvane::media
