#include "kit/kit_core.h"

#include "audio/device_factory.h"
#include "channel/channel.h"
#include "kit/media_engine.h"

namespace voicekit {

KitCore::KitCore() = default;
KitCore::~KitCore() {
    Terminate();
}

std::unique_ptr<AudioDevice> KitCore::TakeDevice() {
    if (m_injected_device) return std::move(m_injected_device);
    DeviceChoice choice = DeviceChoiceFromEnvironment();
    if (m_device_chosen) choice = DeviceChoice{m_device_kind, m_input_wav, m_output_wav};
    return MakeDevice(choice);
}

int KitCore::Init() {
    std::lock_guard lock(m_api_mutex);
    if (m_media) return 0;
    auto media = std::make_unique<MediaEngine>(TakeDevice(), m_hooks, m_encryption, m_error);
    if (!media->Start()) return Fail(kSocketError);
    m_media = std::move(media);
    return 0;
}

int KitCore::Terminate() {
    std::lock_guard lock(m_api_mutex);
    m_media.reset();
    return 0;
}

MediaEngine* KitCore::MediaOrFail() {
    if (!m_media) Fail(kNotInitialized);
    return m_media.get();
}

std::shared_ptr<Channel> KitCore::ChannelOrFail(int id) {
    MediaEngine* media = MediaOrFail();
    if (media == nullptr) return nullptr;
    std::shared_ptr<Channel> channel = media->Find(id);
    if (!channel) Fail(kChannelNotValid);
    return channel;
}

int KitCore::SetAudioDevice(AudioDeviceKind kind, const char* input_wav, const char* output_wav) {
    std::lock_guard lock(m_api_mutex);
    if (m_media) return Fail(kInvalidArgument);
    if (kind != AudioDeviceKind::kPortAudio && kind != AudioDeviceKind::kFile &&
        kind != AudioDeviceKind::kNull) {
        return Fail(kInvalidArgument);
    }
    m_device_chosen = true;
    m_device_kind = kind;
    m_input_wav = input_wav ? input_wav : "";
    m_output_wav = output_wav ? output_wav : "";
    return 0;
}

void KitCore::UseAudioDevice(std::unique_ptr<AudioDevice> device) {
    std::lock_guard lock(m_api_mutex);
    m_injected_device = std::move(device);
}

}  // namespace voicekit
