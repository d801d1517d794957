/*
 * Implements the base interface. Init and Terminate go straight to the core. Every other call
 * except GetVersion, GetNoOfChannels and LastError takes the core's api mutex and resolves the
 * channel through ChannelOrFail or the media engine through MediaOrFail, returning -1 at once when
 * that lookup gives nothing. Errors reported by a channel come back as ints and are recorded
 * through Fail after a cast to ErrorCode. Listening, playout and sending share one start/stop
 * helper, which, like SetLocalReceiver, tells the media engine through ChannelsChanged once the
 * channel has changed.
 */
#include <algorithm>
#include <cstring>

#include "api/apis.h"
#include "channel/channel.h"
#include "kit/media_engine.h"

namespace voicekit {

namespace {
constexpr char kVersionText[] =
    "voicekit 1.1.0 (G.711, G.729 A/B by bcg729, G.723.1 by libavcodec, RFC 4733, RFC 3389, "
    "speexdsp VQE)";
}

int BaseApi::Init() {
    return m_core.Init();
}
int BaseApi::Terminate() {
    return m_core.Terminate();
}

int BaseApi::GetVersion(char* version, int length) {
    if (version == nullptr || length <= 0) return m_core.Fail(kInvalidArgument);
    // room keeps one byte for the terminator. With length 8 the text is cut to 7 characters;
    // length 1 yields an empty string. Truncation is not reported as an error.
    const std::size_t room = static_cast<std::size_t>(length) - 1;
    const std::size_t count = std::min(room, sizeof(kVersionText) - 1);
    std::memcpy(version, kVersionText, count);
    version[count] = '\0';
    return 0;
}

int BaseApi::GetNoOfChannels() {
    // Needs neither the lock nor Init, since it only reads a constant.
    return MediaEngine::kMaxChannels;
}
int BaseApi::LastError() {
    return m_core.Error().Get();
}

int BaseApi::CreateChannel() {
    std::lock_guard api(m_core.ApiMutex());
    // When no media engine is available this returns -1 directly, with no Fail call of its own.
    MediaEngine* media = m_core.MediaOrFail();
    if (media == nullptr) return -1;
    const int id = media->CreateChannel();
    // A negative id from the engine means no free slot, which is reported as kTooManyChannels.
    return id >= 0 ? id : m_core.Fail(kTooManyChannels);
}

int BaseApi::DeleteChannel(int channel) {
    std::lock_guard api(m_core.ApiMutex());
    MediaEngine* media = m_core.MediaOrFail();
    if (media == nullptr) return -1;
    // An unknown or already deleted channel makes the engine answer false, which becomes
    // kChannelNotValid.
    return media->DeleteChannel(channel) ? 0 : m_core.Fail(kChannelNotValid);
}

int BaseApi::SetLocalReceiver(int channel, int port, int rtcp_port, const char* ip,
                              const char* multicast_ip) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    // Only a null or empty multicast address is accepted. The check comes after the channel
    // lookup, so an invalid channel is reported first.
    if (multicast_ip != nullptr && *multicast_ip != '\0') return m_core.Fail(kInvalidArgument);
    const int result = target->SetLocalReceiver(port, rtcp_port, ip);
    if (result != kNoError) return m_core.Fail(static_cast<ErrorCode>(result));
    // Called only after the receiver was set successfully, so the engine learns of the new
    // receiver.
    m_core.MediaOrFail()->ChannelsChanged();
    return 0;
}

int BaseApi::SetSendDestination(int channel, int port, const char* ip, int source_port,
                                int rtcp_port) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    // Only -1 is accepted for source_port; any explicit source port is refused with
    // kInvalidArgument.
    if (source_port != -1) return m_core.Fail(kInvalidArgument);
    const int result = target->SetSendDestination(port, ip, rtcp_port);
    return result == kNoError ? 0 : m_core.Fail(static_cast<ErrorCode>(result));
}

namespace {

enum class Switch { kListen, kPlayout, kSend };

// Shared body of the six start/stop calls. Turning listening or sending on opens the channel's
// sockets first and stops with the channel's error if that fails. Turning anything off cannot fail
// once the channel is found. For sending, the destination check comes before the sockets, so
// StartSend on a channel with no SetSendDestination reports kDestinationNotSet and opens nothing.
int Apply(KitCore& core, int channel, Switch which, bool on) {
    std::lock_guard api(core.ApiMutex());
    auto target = core.ChannelOrFail(channel);
    if (!target) return -1;
    MediaEngine* media = core.MediaOrFail();
    switch (which) {
        case Switch::kListen:
            if (on) {
                const int result = target->EnsureSockets();
                if (result != kNoError) return core.Fail(static_cast<ErrorCode>(result));
            }
            target->SetListening(on);
            break;
        case Switch::kPlayout:
            target->SetPlaying(on);
            break;
        case Switch::kSend: {
            if (on) {
                if (!target->HasDestination()) return core.Fail(kDestinationNotSet);
                const int result = target->EnsureSockets();
                if (result != kNoError) return core.Fail(static_cast<ErrorCode>(result));
            }
            // The sending flag flips with the frames lock held, as the other sender changes in
            // these files do. The case's braces end the guard before ChannelsChanged runs.
            auto frames = media->LockFrames();
            target->SetSending(on);
            break;
        }
    }
    // Runs for every switch, on and off, after the flag has changed.
    media->ChannelsChanged();
    return 0;
}

}  // namespace

int BaseApi::StartListen(int channel) {
    return Apply(m_core, channel, Switch::kListen, true);
}
int BaseApi::StopListen(int channel) {
    return Apply(m_core, channel, Switch::kListen, false);
}
int BaseApi::StartPlayout(int channel) {
    return Apply(m_core, channel, Switch::kPlayout, true);
}
int BaseApi::StopPlayout(int channel) {
    return Apply(m_core, channel, Switch::kPlayout, false);
}
int BaseApi::StartSend(int channel) {
    return Apply(m_core, channel, Switch::kSend, true);
}
int BaseApi::StopSend(int channel) {
    return Apply(m_core, channel, Switch::kSend, false);
}

// The CSRC and voice flags are ignored; only enable reaches the channel, under the frames lock.
int BaseApi::SetConferenceStatus(int channel, bool enable, bool, bool) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    auto frames = m_core.MediaOrFail()->LockFrames();
    target->SetConference(enable);
    return 0;
}

}  // namespace voicekit
