#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "kit/last_error.h"
#include "voicekit/types.h"

namespace voicekit {

class MediaEngine;
class AudioDevice;
class DatagramHooks;

// What the eleven interfaces share: the state of one kit instance. API
// operations serialise on the api mutex; the media engine exists between Init
// and Terminate.
class KitCore {
public:
    static constexpr int kMaxChannels = 64;

    KitCore();
    ~KitCore();
    KitCore(const KitCore&) = delete;
    KitCore& operator=(const KitCore&) = delete;

    int Init();
    int Terminate();
    bool Initialised() const { return m_media != nullptr; }

    LastErrorSlot& Error() { return m_error; }
    std::mutex& ApiMutex() { return m_api_mutex; }
    // Null before Init and after Terminate; use under the api mutex.
    MediaEngine* Media() { return m_media.get(); }

    int SetAudioDevice(AudioDeviceKind kind, const char* input_wav, const char* output_wav);
    // For tests: a device object of the caller's making, used by the next Init.
    void UseAudioDevice(std::unique_ptr<AudioDevice> device);

    void SetDatagramHooks(DatagramHooks* hooks) { m_hooks.store(hooks); }
    DatagramHooks* Hooks() const { return m_hooks.load(); }

private:
    std::unique_ptr<AudioDevice> OpenDevice();

    LastErrorSlot m_error;
    std::mutex m_api_mutex;
    std::unique_ptr<MediaEngine> m_media;
    bool m_device_chosen = false;
    AudioDeviceKind m_device_kind = AudioDeviceKind::kPortAudio;
    std::string m_input_wav;
    std::string m_output_wav;
    std::unique_ptr<AudioDevice> m_injected_device;
    std::atomic<DatagramHooks*> m_hooks{nullptr};
};

}  // namespace voicekit
