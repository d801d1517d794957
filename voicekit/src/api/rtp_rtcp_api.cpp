/*
 * Per-channel RTCP settings and counters, each read or written under the api mutex after the
 * channel lookup.
 */
#include <cstring>

#include "api/apis.h"
#include "channel/channel.h"

namespace voicekit {

namespace {
// A CNAME of up to 255 characters is accepted; 256 or more is refused.
constexpr std::size_t kMaxCnameLength = 255;
}

int RtpRtcpApi::SetRTCPStatus(int channel, bool enable) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    target->SetRtcp(enable);
    return 0;
}

int RtpRtcpApi::GetRTCPStatus(int channel, bool& enabled) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    enabled = target->Rtcp();
    return 0;
}

int RtpRtcpApi::SetRTCP_CNAME(int channel, const char* cname) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    // A null CNAME is refused before strlen could read it.
    if (cname == nullptr || std::strlen(cname) > kMaxCnameLength) {
        return m_core.Fail(kInvalidArgument);
    }
    target->SetCname(cname);
    return 0;
}

int RtpRtcpApi::GetRTCPStatistics(int channel, CallStatistics& statistics) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    // The statistics are copied out while the api mutex is held.
    statistics = target->Statistics();
    return 0;
}

int RtpRtcpApi::GetRefusedPackets(int channel, std::uint32_t& packets) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    // Answers the channel's refused packet count at the time of the call.
    packets = target->RefusedPackets();
    return 0;
}

}  // namespace voicekit
