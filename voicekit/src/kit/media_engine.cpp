#include "kit/media_engine.h"

#include <algorithm>
#include <cstdio>

#include "audio/null_device.h"
#include "channel/channel.h"

namespace voicekit {

MediaEngine::MediaEngine(std::unique_ptr<AudioDevice> device, const DatagramSocket::HookSlot& hooks,
                         const DatagramSocket::EncryptionSlot& encryption, LastErrorSlot& error)
    : m_error(error),
      m_hooks(hooks),
      m_encryption(encryption),
      m_device(std::move(device)),
      m_io([this] { return ChannelList(); }) {
    m_frame_channels.reserve(kMaxChannels);
}

MediaEngine::~MediaEngine() {
    if (m_device_running) m_device->Stop();
    m_io.Stop();
}

bool MediaEngine::Start() {
    return m_io.Start();
}

IoLoop::ChannelList MediaEngine::ChannelList() {
    std::lock_guard lock(m_table_mutex);
    IoLoop::ChannelList list;
    for (const auto& channel : m_channels) {
        if (channel) list.push_back(channel);
    }
    return list;
}

int MediaEngine::CreateChannel() {
    int id = -1;
    std::shared_ptr<Channel> channel;
    {
        std::lock_guard lock(m_table_mutex);
        for (int i = 0; i < kMaxChannels; ++i) {
            if (!m_channels[static_cast<std::size_t>(i)]) {
                id = i;
                break;
            }
        }
        if (id < 0) return -1;
        channel = std::make_shared<Channel>(id, m_hooks, m_encryption);
        m_channels[static_cast<std::size_t>(id)] = channel;
    }
    {
        std::lock_guard frames(m_frame_mutex);
        m_frame_channels.push_back(channel.get());
    }
    return id;
}

bool MediaEngine::DeleteChannel(int id) {
    std::shared_ptr<Channel> channel = Find(id);
    if (!channel) return false;
    {
        std::lock_guard frames(m_frame_mutex);
        std::erase(m_frame_channels, channel.get());
    }
    {
        std::lock_guard lock(m_table_mutex);
        m_channels[static_cast<std::size_t>(id)].reset();
    }
    {
        std::lock_guard frames(m_frame_mutex);
        UpdateVad();
    }
    ChannelsChanged();
    return true;
}

std::shared_ptr<Channel> MediaEngine::Find(int id) {
    if (id < 0 || id >= kMaxChannels) return nullptr;
    std::lock_guard lock(m_table_mutex);
    return m_channels[static_cast<std::size_t>(id)];
}

void MediaEngine::ChannelsChanged() {
    m_io.Refresh();
    UpdateDevice();
}

void MediaEngine::UpdateVad() {
    const bool wanted = std::any_of(m_frame_channels.begin(), m_frame_channels.end(),
                                    [](Channel* channel) { return channel->Sender().Vad(); });
    m_processor.SetVadWanted(wanted);
}

// The device runs while any channel listens, plays or sends, so that an idle
// kit leaves the sound card to others.
void MediaEngine::UpdateDevice() {
    bool active = false;
    for (const auto& channel : ChannelList()) {
        active = active || channel->Listening() || channel->Playing() || channel->Sending();
    }
    if (active == m_device_running) return;
    if (!active) {
        m_device->Stop();
        m_device_running = false;
        return;
    }
    if (!m_device->Start(*this)) {
        std::fprintf(stderr,
                     "voicekit: the %s sound device cannot be opened; using the null device\n",
                     m_device->Name());
        m_error.Fail(kAudioDeviceUnavailable);
        m_device = std::make_unique<NullDevice>();
        m_device->Start(*this);
    }
    m_device_running = true;
}

void MediaEngine::OnFrame(const std::int16_t* capture, std::int16_t* playout) {
    std::lock_guard frames(m_frame_mutex);
    std::int16_t microphone[kFrameSamples];
    std::copy(capture, capture + kFrameSamples, microphone);
    const bool speech = m_processor.Process(microphone, m_last_playout);
    if (m_microphone_recorder != nullptr) {
        m_microphone_recorder->Write(microphone, sizeof microphone);
    }
    int mix[kFrameSamples] = {};
    std::int16_t frame[kFrameSamples];
    for (Channel* channel : m_frame_channels) {
        if (channel->Sending()) channel->ProduceSend(microphone, speech);
        if (channel->ProducePlayout(frame)) {
            for (int i = 0; i < kFrameSamples; ++i) mix[i] += frame[i];
        }
    }
    for (int i = 0; i < kFrameSamples; ++i) {
        playout[i] = static_cast<std::int16_t>(std::clamp(mix[i], -32768, 32767));
    }
    std::copy(playout, playout + kFrameSamples, m_last_playout);
}

}  // namespace voicekit
