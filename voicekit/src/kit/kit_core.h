#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "kit/last_error.h"
#include "voicekit/datagram_hooks.h"
#include "voicekit/types.h"

namespace voicekit {

class AudioDevice;
class Channel;
class MediaEngine;

// What the eleven interfaces share: the state of one kit instance. API
// operations serialise on the api mutex; the media engine exists between Init
// and Terminate.
class KitCore {
  public:
    KitCore();
    ~KitCore();
    KitCore(const KitCore&) = delete;
    KitCore& operator=(const KitCore&) = delete;

    int Init();
    int Terminate();

    LastErrorSlot& Error() { return m_error; }
    int Fail(ErrorCode code) { return m_error.Fail(code); }
    std::mutex& ApiMutex() { return m_api_mutex; }

    // With the api mutex held: the media engine, or null with LastError
    // kNotInitialized.
    MediaEngine* MediaOrFail();
    // With the api mutex held: the channel, or null with LastError set.
    std::shared_ptr<Channel> ChannelOrFail(int id);

    int SetAudioDevice(AudioDeviceKind kind, const char* input_wav, const char* output_wav);
    // For tests: a device of the caller's making, used by the next Init.
    void UseAudioDevice(std::unique_ptr<AudioDevice> device);

    void SetDatagramHooks(DatagramHooks* hooks) { m_hooks.store(hooks); }
    void SetEncryption(Encryption* encryption) { m_encryption.store(encryption); }
    bool HasEncryption() const { return m_encryption.load() != nullptr; }

  private:
    std::unique_ptr<AudioDevice> TakeDevice();

    LastErrorSlot m_error;
    std::mutex m_api_mutex;
    std::unique_ptr<MediaEngine> m_media;
    bool m_device_chosen = false;
    AudioDeviceKind m_device_kind = AudioDeviceKind::kPortAudio;
    std::string m_input_wav;
    std::string m_output_wav;
    std::unique_ptr<AudioDevice> m_injected_device;
    std::atomic<DatagramHooks*> m_hooks{nullptr};
    std::atomic<Encryption*> m_encryption{nullptr};
};

}  // namespace voicekit
