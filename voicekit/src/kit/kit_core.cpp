#include "kit/kit_core.h"

#include "kit/media_engine.h"

namespace voicekit {

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
};

KitCore::KitCore() = default;
KitCore::~KitCore() { Terminate(); }

int KitCore::Init() {
    std::lock_guard lock(m_api_mutex);
    if (!m_media) m_media = std::make_unique<MediaEngine>();
    return 0;
}

int KitCore::Terminate() {
    std::lock_guard lock(m_api_mutex);
    m_media.reset();
    return 0;
}

int KitCore::SetAudioDevice(AudioDeviceKind kind, const char* input_wav, const char* output_wav) {
    std::lock_guard lock(m_api_mutex);
    if (m_media) return m_error.Fail(kInvalidArgument);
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
